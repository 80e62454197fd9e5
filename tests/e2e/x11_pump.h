// Pumping the X11 backend's messages in its own tests: until a condition
// holds, or until everything already sent has been handled.
#pragma once

#include "os/os.h"
#include "os/x11/x11_private.h"

#include <unistd.h>

#include <functional>

// How long a test waits for what it sent to arrive.
const int PUMP_WAIT_MS = 5000;

// Pumps (sleeping briefly on an empty queue) until done() or the timeout.
inline bool pump_until(const std::function<bool()> &done) {
    for (int waited = 0; waited < PUMP_WAIT_MS;) {
        if (done()) return true;
        if (!os_pump_messages()) {
            usleep(1000);
            waited++;
        }
    }
    return done();
}

// Handles everything already sent to us; returns how many pumps it took.
inline int drain() {
    if (x11.display) XSync(x11.display, False);
    int pumps = 0;
    while (os_pump_messages()) pumps++;
    return pumps;
}
