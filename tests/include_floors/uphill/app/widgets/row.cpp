#include "app/screens/loaded.h"
#include "app/features/pos/pos_fields.h"
