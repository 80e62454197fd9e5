// Tests of reading the screen's density from the X resources.
#include <gtest/gtest.h>

#include "os/x11/x11_dpi.h"

TEST(X11Dpi, XftDpiIsReadFromItsOwnLineAndRounded) {
    const struct {
        const char *resources;
        i32 dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 96.6", 97},
        {"Xft.dpi:\t120.4\n", 120},
        {"Xcursor.size:\t24\n", 0},          // no Xft.dpi
        {"*Xft.dpi:\t192\n", 0},             // not the name itself
        {"Xft.dpi:\n", 0},                   // no digits
        {"Xft.dpi:\t10\n", 0},               // not a density
        {"Xft.dpi:\t99999999999999999\n", 0}, // nor this
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(x11_parse_xft_dpi(c.resources), c.dpi) << c.resources;
    EXPECT_EQ(x11_parse_xft_dpi(nullptr), 0);
}
