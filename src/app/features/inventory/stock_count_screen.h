#pragma once
#include "app/features/inventory/stock_takes_screen.h"
