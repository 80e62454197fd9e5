// Entry point on Linux: the same start-up and loop as on every system, which
// begins with the game's first state.
#include "app/frame_loop.h"
#include "game/states.h"

int main() { return app_main(state_init); }
