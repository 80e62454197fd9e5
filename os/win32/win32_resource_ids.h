// The numbers of the resources a program built on the layer may carry, shared
// by the program's resource script and the code that loads them.
#pragma once

// The program's icon, shown by every window the layer opens.
#define WIN32_PROGRAM_ICON 1
