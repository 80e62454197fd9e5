// Between the X11 backend's tests: gives back everything the window layer
// keeps for the process, so that each test starts from nothing and whatever
// memory is still lost afterwards is a leak of the layer itself.
#pragma once

#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/os_input.h"
#include "os/x11/x11_private.h"

#include <algorithm>
#include <vector>

// Closes every window the test opened (the records in `opened` and any
// still in the window list) and frees their records, then frees the window
// and monitor lists (with the monitors' names), the cursor table, the icon
// and the clipboard's offer and transfers, and drops the connection.
inline void x11_reset_layer(std::vector<Window *> *opened) {
    for (i32 i = 0; i < window_list.count; i++) {
        Window *listed = window_list.windows[i];
        if (std::find(opened->begin(), opened->end(), listed) == opened->end()) opened->push_back(listed);
    }
    for (Window *window : *opened) {
        if (x11.display) os_destroy_window(window);
        os_free(window);
    }
    opened->clear();
    os_free(window_list.windows);
    window_list = WindowList{};
    for (i32 i = 0; i < monitor_list.count; i++) os_free_str(&monitor_list.monitors[i].name);
    os_free(monitor_list.monitors);
    monitor_list = MonitorList{};
    os_free(x11.cursors);
    os_free(x11.icon);
    os_free(x11.clipboard.bytes);
    for (X11ClipboardTransfer &transfer : x11.clipboard.transfers) os_free(transfer.bytes);
    if (x11.input_method) XCloseIM(x11.input_method);
    if (x11.display) XCloseDisplay(x11.display);
    x11 = X11State{};
}
