#pragma once
#include "app/features/inventory/transfers_screen.h"
