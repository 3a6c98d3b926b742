// A comment; with [brackets] and semicolons; that must not shift the line numbers.
#pragma once
#include <QString>
#include "kit/json/read.h"
