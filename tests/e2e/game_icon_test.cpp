// End-to-end test of the game's window icon as the window manager reads it:
// the _NET_WM_ICON images of the running game's window (the Linux game's,
// or the one Wine makes of the Windows program's icon resource) are the
// game's icon, pixel for pixel.
#include "game_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>

namespace {

using IconImages = std::map<std::pair<long, long>, std::vector<unsigned long>>; // size: 0xAARRGGBB pixels

// The images of a _NET_WM_ICON list of items (width, height, pixels...).
IconImages icon_images(const long *items, long count) {
    IconImages images;
    for (long at = 0; at + 2 <= count;) {
        long width = items[at], height = items[at + 1];
        if (width <= 0 || height <= 0 || at + 2 + width * height > count) break;
        std::vector<unsigned long> &pixels = images[{width, height}];
        for (long i = 0; i < width * height; i++) pixels.push_back((unsigned long)items[at + 2 + i] & 0xffffffffu);
        at += 2 + width * height;
    }
    return images;
}

IconImages window_icon(GameRun *run) {
    Atom property = XInternAtom(run->display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    IconImages images;
    if (XGetWindowProperty(run->display, run->client, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        images = icon_images((const long *)data, (long)count);
    }
    if (data) XFree(data);
    return images;
}

uint32_t read32(const std::string &bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = value << 8 | (uint8_t)bytes[at + i];
    return value;
}

// The 32-bit bitmap images of an ICO file, rows made top-down.
IconImages ico_images(const std::string &ico) {
    IconImages images;
    if (ico.size() < 6) return images;
    size_t count = (uint8_t)ico[4] | (size_t)(uint8_t)ico[5] << 8;
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); i++) {
        size_t entry = 6 + 16 * i, offset = read32(ico, entry + 12);
        if (offset + 40 > ico.size() || read32(ico, offset) != 40) continue; // a PNG image
        long width = (long)read32(ico, offset + 4), height = (long)read32(ico, offset + 8) / 2;
        size_t rows = offset + 40;
        if ((read32(ico, offset + 12) >> 16) != 32 || rows + (size_t)(width * height * 4) > ico.size()) continue;
        std::vector<unsigned long> &pixels = images[{width, height}];
        for (long y = height - 1; y >= 0; y--)
            for (long x = 0; x < width; x++) pixels.push_back(read32(ico, rows + (size_t)(y * width + x) * 4));
    }
    return images;
}

std::string sizes_text(const IconImages &images) {
    std::string text;
    for (const auto &image : images) text += std::to_string(image.first.first) + "x" + std::to_string(image.first.second) + " ";
    return text.empty() ? "(none)" : text;
}

} // namespace

class GameIcon : public GameTest {};

TEST_F(GameIcon, TheWindowManagerSeesTheGamesIcon) {
    // The game's pictures of its icon, which the Linux game reads beside itself
    // and the Windows program carries as its resource.
    std::string ico = game_read_file(game_program_source_dir(), "icon/tarvish.ico");
    ASSERT_FALSE(ico.empty());
    ASSERT_TRUE(game_write_file(dir, "icon/tarvish.ico", ico.data(), ico.size()));
    IconImages expected = ico_images(ico);
    ASSERT_GE(expected.size(), 2u);

    ASSERT_TRUE(open_display(1024, 768, true));
    ASSERT_TRUE(launch());
    // Every image shown must be one of the game's; from Windows both of a
    // window's icons come, the large and the small one. Wine may show its
    // own icon before it has the program's, so the property is waited for.
    auto all_the_games = [&](const IconImages &shown) {
        for (const auto &image : shown) {
            auto match = expected.find(image.first);
            if (match == expected.end() || match->second != image.second) return false;
        }
        bool both = shown.count({16, 16}) && shown.count({32, 32});
        return !shown.empty() && (game_backend() != GameBackend::win32 || both);
    };
    IconImages shown;
    long long deadline = game_now_ms() + game_wait_ms;
    while (!all_the_games(shown = window_icon(&run)) && game_now_ms() < deadline) game_pause_ms(20);
    ASSERT_FALSE(shown.empty()) << "the window has no icon";
    for (const auto &image : shown) {
        SCOPED_TRACE(std::to_string(image.first.first) + "x" + std::to_string(image.first.second));
        auto match = expected.find(image.first);
        ASSERT_NE(match, expected.end()) << "a size the game's icon does not have; the game's: " << sizes_text(expected);
        size_t differing = 0;
        for (size_t i = 0; i < image.second.size(); i++) differing += image.second[i] != match->second[i];
        EXPECT_EQ(differing, 0u) << "of " << image.second.size() << " pixels";
    }
    if (game_backend() == GameBackend::win32) {
        EXPECT_TRUE(shown.count({16, 16}) && shown.count({32, 32})) << "shown: " << sizes_text(shown);
    }
    ASSERT_TRUE(close_game());
}
