// Entry point on Windows: the same start-up and loop as on every system.
#include "app/frame_loop.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return app_main(); }
