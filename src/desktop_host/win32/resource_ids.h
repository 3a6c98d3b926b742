// Resource numbers shared by the program's resource script and its code.
#pragma once

// The program's icon group (16 to 256 pixels, 32-bit colour): the window's and Explorer's icon.
#define MOXA_ICON_ID 101
