// One return's detail lives with the returns pages.
#pragma once

#include "app/features/business/returns_screen.h"
