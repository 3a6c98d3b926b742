// One sale's detail lives with the sales history.
#pragma once

#include "app/features/business/sales_screen.h"
