/*
 * Declares Record, a struct holding only an integer id.
 */
#pragma once
struct Record { int id; };  // [ ; ]
#include "app/models/session.h"
#include "app/inventory/models.h"
