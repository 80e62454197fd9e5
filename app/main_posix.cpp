// Entry point on Linux: the same start-up and loop as on every system.
#include "app/frame_loop.h"

int main() { return app_main(); }
