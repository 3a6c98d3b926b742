// One adjustment with its approval; the page lives with the other adjustment pages.
#pragma once

#include "app/features/inventory/adjustments_screen.h"
