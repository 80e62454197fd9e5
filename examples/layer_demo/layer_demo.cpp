// layer_demo: a small program of its own on the Tarvish platform layer,
// built against the installed library. It reads the clipboard's text, opens
// a window titled with it, runs a child process and prints what the child
// wrote, and draws a band as wide as the text is long until the window is
// closed (or for the number of frames given).
//
//   layer_demo [FRAMES]
#include "base/base_str.h"
#include "os/os.h"
#include "os/os_clipboard.h"
#include "os/os_process.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The child: a command every system has.
#ifdef _WIN32
static const char DEMO_CHILD[] = "cmd /c echo hello from the child";
#else
static const char DEMO_CHILD[] = "echo hello from the child";
#endif

static void print_child_output(Str *chunk) { fwrite(chunk->data, 1, (size_t)chunk->len, stdout); }

static int ignore_event(Event *) { return 0; }

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : -1; // -1: until closed
    os_init_process();

    Str clipboard = os_get_clipboard_text();
    printf("clipboard: [%s]\n", clipboard.data ? clipboard.data : "");
    char title[256];
    snprintf(title, sizeof(title), "Clipboard: %s", clipboard.data ? clipboard.data : "(empty)");

    Str command = {(i64)strlen(DEMO_CHILD), (char *)DEMO_CHILD};
    printf("child: ");
    if (os_run_process(command, print_child_output, 0) != 0) printf("did not start\n");
    fflush(stdout);

    Window *window = os_open_window(480, 120, Str{(i64)strlen(title), title}, WINDOW_BACK_BUFFER);
    if (!window) {
        printf("no window\n");
        return 1;
    }
    os_set_event_callback(ignore_event);
    for (int frame = 0; frames < 0 || frame < frames; frame++) {
        os_pump_messages();
        if (!(window->flags & WINDOW_OPEN)) break;
        os_resize_back_buffer(window);
        Bitmap *buffer = &window->back_buffer;
        i32 band = (i32)(clipboard.len * 8 < buffer->width ? clipboard.len * 8 : buffer->width);
        for (i32 y = 0; y < buffer->height; y++)
            for (i32 x = 0; x < buffer->width; x++)
                buffer->pixels[(i64)y * buffer->width + x] = x < band ? 0xff3080d0u : 0xff202428u;
        os_present(window);
        os_sleep_milliseconds(16);
    }
    printf("window closed\n");
    os_free_str(&clipboard);
    return 0;
}
