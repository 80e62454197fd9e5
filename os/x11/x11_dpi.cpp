// The screen's density on X11: the Xft.dpi resource desktops set for scaling,
// else the physical size the server gives for its screen.
#include "os/x11/x11_dpi.h"
#include "os/x11/x11_private.h"

#include <string.h>

static const i32 USUAL_DPI = 96;

i32 x11_parse_xft_dpi(const char *resources) {
    if (!resources) return 0;
    static const char NAME[] = "Xft.dpi:";
    const char *line = resources;
    while (*line) {
        if (strncmp(line, NAME, sizeof(NAME) - 1) == 0) {
            const char *p = line + sizeof(NAME) - 1;
            while (*p == ' ' || *p == '\t') p++;
            // Whole dots and tenths are enough; the rest of the digits only round.
            i64 tenths = 0;
            bool digits = false;
            while (*p >= '0' && *p <= '9' && tenths < 100000) {
                tenths = tenths * 10 + (*p++ - '0');
                digits = true;
            }
            tenths *= 10;
            if (*p == '.' && p[1] >= '0' && p[1] <= '9') tenths += p[1] - '0';
            i64 dpi = (tenths + 5) / 10;
            return digits && dpi >= 24 && dpi <= 960 ? (i32)dpi : 0;
        }
        while (*line && *line != '\n') line++;
        if (*line == '\n') line++;
    }
    return 0;
}

i32 os_get_screen_dpi() {
    Display *display = x11_display();
    if (!display) return USUAL_DPI;
    i32 dpi = x11_parse_xft_dpi(XResourceManagerString(display));
    if (dpi > 0) return dpi;
    // Many screens give rough physical sizes, so only a clearly denser one
    // than usual counts.
    int millimetres = DisplayWidthMM(display, x11.screen);
    if (millimetres <= 0) return USUAL_DPI;
    i64 physical = ((i64)DisplayWidth(display, x11.screen) * 254 + millimetres * 5) / (millimetres * 10);
    return physical >= USUAL_DPI * 5 / 4 && physical <= 960 ? (i32)physical : USUAL_DPI;
}
