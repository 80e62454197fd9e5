// Tick arithmetic shared by every backend.
#include "os/os.h"

// Splitting into whole seconds and the remainder keeps ticks * 1000000 from
// overflowing 64 bits on long-running machines, and gives the same result as
// the exact product would.
u64 ticks_to_microseconds(u64 ticks, u64 ticks_per_second) {
    if (ticks_per_second == 0) return 0; // before os_init_process
    u64 seconds = ticks / ticks_per_second;
    u64 rest = ticks % ticks_per_second;
    return seconds * 1000000 + rest * 1000000 / ticks_per_second;
}
