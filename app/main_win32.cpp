// Entry point on Windows: the same start-up and loop as on every system, which
// begins with the game's first state.
#include "app/frame_loop.h"
#include "game/states.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return app_main(state_init); }
