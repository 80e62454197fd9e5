// The Win32 clipboard: blocks the test puts on the clipboard itself read by
// the layer, the layer's text and pictures read back from the system, and the
// same text and pictures crossing to and from xclip through Wine's bridge to
// the X clipboard.
#include "desktop_fixture.h"

#include "base/base_str.h"
#include "os/os_clipboard.h"
#include "tests/unit/scratch_folder.h"

#include <stb_image.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Files that cross to the Unix side lie in a scratch folder of the test's
// own, which the Unix programs know by its Unix path.
struct Win32ClipboardTest : Win32WindowFixture {
    std::string scratch, unix_folder;
    void SetUp() override {
        Win32WindowFixture::SetUp();
        scratch = make_scratch_folder("tarvish_clipboard");
        ASSERT_FALSE(scratch.empty());
        unix_folder = unix_path_of(scratch);
        ASSERT_FALSE(unix_folder.empty());
    }
    void TearDown() override {
        remove_scratch_folder(scratch);
        Win32WindowFixture::TearDown();
    }
    std::string unix_file(const char *name) const { return unix_folder + "/" + name; }
};

// Empties the clipboard and puts each (format, bytes) block on it.
void put_on_clipboard(const std::vector<std::pair<UINT, std::string>> &blocks) {
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with the
    // old clipboard contents.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto &block : blocks) {
        // SetClipboardData wants a movable global block. Once it succeeds the system owns the
        // handle, so nothing here frees it.
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, block.second.size());
        memcpy(GlobalLock(handle), block.second.data(), block.second.size());
        GlobalUnlock(handle);
        EXPECT_NE(nullptr, SetClipboardData(block.first, handle)) << "format " << block.first;
    }
    CloseClipboard();
}

// The count takes in the closing zero, which the text format requires: "abc" gives (3 + 1) * 2 = 8
// bytes. A character outside the basic plane counts as two units.
std::string utf16_bytes(const wchar_t *text) {
    return std::string((const char *)text, (wcslen(text) + 1) * 2);
}

// The clipboard's block of a format, as bytes; empty when it has none.
std::string clipboard_block(UINT format) {
    std::string bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    HGLOBAL handle = GetClipboardData(format);
    const char *data = handle ? (const char *)GlobalLock(handle) : nullptr;
    if (data) {
        // The handle still belongs to the clipboard, so the bytes are copied out before it is
        // closed. GlobalSize may be larger than the size asked for at allocation, which is why
        // callers compare only a prefix.
        bytes.assign(data, GlobalSize(handle));
        GlobalUnlock(handle);
    }
    CloseClipboard();
    return bytes;
}

// A null Str and an empty one both come out as "", so tests that care about the difference check
// the data pointer themselves.
std::string str_text(Str text) {
    return text.data ? std::string(text.data, (size_t)text.len) : std::string();
}

// The picture read, with what the format listing printed.
int read_picture(Str *picture, std::string *listing) {
    // The format listing goes to stdout. Captures do not nest, so a caller must not have one
    // running already.
    testing::internal::CaptureStdout();
    int result = os_get_clipboard_picture(picture);
    *listing = testing::internal::GetCapturedStdout();
    return result;
}

TEST_F(Win32ClipboardTest, TextOfTheSystemReadAsUtf8) {
    // Five letters, one of them two bytes in UTF-8.
    put_on_clipboard({{CF_UNICODETEXT, utf16_bytes(L"h\u00e9llo")}});
    Str text = os_get_clipboard_text();
    EXPECT_EQ(6, text.len);
    EXPECT_EQ("h\xc3\xa9llo", str_text(text));
    ASSERT_NE(nullptr, text.data);
    // The zero after the text is not counted in len.
    EXPECT_EQ(0, text.data[text.len]);
    os_free_str(&text);

    // Characters outside the basic plane come through their surrogate pairs.
    put_on_clipboard({{CF_UNICODETEXT, utf16_bytes(L"a\U0001F600b")}});
    text = os_get_clipboard_text();
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ("a\xf0\x9f\x98\x80" "b", str_text(text));
    os_free_str(&text);

    // An empty list still empties the clipboard. Having no text is not an error: nothing is
    // printed, unlike the clipboard that cannot be opened in the next test.
    put_on_clipboard({});
    testing::internal::CaptureStdout();
    text = os_get_clipboard_text();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, text.len);
    EXPECT_EQ(nullptr, text.data);
}

TEST_F(Win32ClipboardTest, TextSetGoesInBothFormatsWithTheirZeros) {
    ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(STR_LIT("abc")));
    // Only the first 8 bytes are compared, three letters and the zero at two bytes each, since the
    // block may be rounded up. The CF_TEXT check likewise takes 4 bytes, its zero included.
    EXPECT_EQ(utf16_bytes(L"abc"), clipboard_block(CF_UNICODETEXT).substr(0, 8));
    EXPECT_EQ(std::string("abc", 4), clipboard_block(CF_TEXT).substr(0, 4));

    const char *accented = "caf\xc3\xa9 \xf0\x9f\x98\x80";
    ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)strlen(accented), (char *)accented}));
    Str back = os_get_clipboard_text();
    EXPECT_EQ(accented, str_text(back));
    os_free_str(&back);

    // While another thread holds the clipboard open the text is not taken,
    // and the failure is reported.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The clipboard is held open on behalf of a window, so the thread makes its own; it must also
    // destroy it, since a window can only be destroyed by its own thread.
    std::thread holder([&] {
        HWND owner = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        bool held = OpenClipboard(owner);
        // Signalled even if the open failed, so the test does not sit out its ten seconds.
        SetEvent(opened);
        WaitForSingleObject(done, 10000);
        if (held) CloseClipboard();
        DestroyWindow(owner);
    });
    WaitForSingleObject(opened, 10000);
    // Only EXPECTs may stand between here and the join: an ASSERT would return with the thread
    // still joinable, and its destructor would end the whole program.
    EXPECT_EQ(CLIPBOARD_SET_NOT_TAKEN, os_set_clipboard_text(STR_LIT("refused")));
    testing::internal::CaptureStdout();
    Str blocked = os_get_clipboard_text();
    EXPECT_EQ(CLIPBOARD_OPEN_FAILED, testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, blocked.data);
    SetEvent(done);
    holder.join();
    CloseHandle(opened);
    CloseHandle(done);
}

// A device-independent bitmap block: a 40-byte header for a 16 x 16 picture
// of 32 bits (image size 1024), the pixels, and `slack` bytes after them.
std::string dib_block(size_t pixels, size_t slack) {
    std::string block(40 + pixels + slack, '\0');
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = 16;
    header.biHeight = 16;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // Counts the pixels without the slack, so a reader can tell where the picture ends. For 16 x
    // 16 at 4 bytes a pixel that is 1024.
    header.biSizeImage = (DWORD)pixels;
    memcpy(&block[0], &header, 40);
    for (size_t i = 40; i < block.size(); i++) block[i] = (char)(i * 13);
    return block;
}

u32 read32(const char *at) {
    // Copied rather than read through a cast pointer, as the header fields lie at offsets such as
    // 2 that need not be aligned.
    u32 value;
    memcpy(&value, at, 4);
    return value;
}

TEST_F(Win32ClipboardTest, BitmapBecomesABmpFile) {
    for (size_t slack : {(size_t)0, (size_t)6}) {
        std::string block = dib_block(1024, slack);
        put_on_clipboard({{CF_DIB, block}});
        Str picture = {};
        std::string listing;
        ASSERT_EQ(0, read_picture(&picture, &listing));
        // 14 bytes of file header, 40 of bitmap header and 1024 of pixels. The total is the same
        // with 6 bytes of slack, so the slack must be dropped.
        EXPECT_EQ(1078, picture.len);
        EXPECT_EQ("BM", str_text(picture).substr(0, 2));
        EXPECT_EQ(1078u, read32(picture.data + 2));
        // The pixels start after both headers, 14 + 40 = 54.
        EXPECT_EQ(54u, read32(picture.data + 10));
        EXPECT_EQ(0, memcmp(picture.data + 14, block.data(), 1064));
        EXPECT_NE(std::string::npos, listing.find("CLIP 8 = CF_DIB\n")) << listing;
        os_free_str(&picture);
    }
    // A header without pixels is skipped; then nothing else is usable.
    put_on_clipboard({{CF_DIB, dib_block(0, 0)}});
    // A failed read must leave the caller's Str as it was. This one points at a literal, so it is
    // not freed.
    Str untouched = STR_LIT("untouched");
    std::string listing;
    EXPECT_EQ(1, read_picture(&untouched, &listing));
    EXPECT_EQ("untouched", str_text(untouched));
    EXPECT_NE(std::string::npos, listing.find("CLIP 8 = CF_DIB\n")) << listing;
}

TEST_F(Win32ClipboardTest, PngAndNamedFilesByTheirRegisteredNames) {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'p');
    for (const wchar_t *name : {L"image/png", L"PNG"}) {
        UINT format = RegisterClipboardFormatW(name);
        put_on_clipboard({{format, png}, {CF_UNICODETEXT, utf16_bytes(L"also text")}});
        Str picture = {};
        std::string listing;
        ASSERT_EQ(0, read_picture(&picture, &listing));
        EXPECT_TRUE(str_text(picture).substr(0, png.size()) == png);
        char line[64];
        snprintf(line, sizeof(line), "CLIP %u = %ls\n", format, name);
        EXPECT_NE(std::string::npos, listing.find(line)) << listing;
        EXPECT_NE(std::string::npos, listing.find("= CF_UNICODETEXT\n")) << listing;
        os_free_str(&picture);
    }

    // A file the clipboard names by its UTF-16 path.
    const std::string unix_path = unix_file("named file.bmp");
    ASSERT_TRUE(write_unix_file(unix_path.c_str(), "named file bytes"));
    std::wstring path = L"Z:";
    for (char c : unix_path) path += (wchar_t)(u8)c;
    put_on_clipboard({{RegisterClipboardFormatW(L"FileNameW"), utf16_bytes(path.c_str())}});
    Str picture = {};
    std::string listing;
    ASSERT_EQ(0, read_picture(&picture, &listing));
    EXPECT_EQ("named file bytes", str_text(picture));
    os_free_str(&picture);
    DeleteFileW(path.c_str());
    EXPECT_EQ(1, read_picture(&picture, &listing)) << "the named file is gone";
}

// The pixels of a picture file as 0xRRGGBB values.
std::vector<u32> decode_rgb(Str file, int *width, int *height) {
    int channels;
    // The final 4 asks for RGBA whatever the file holds; the loop then leaves the alpha out. A
    // file that does not decode gives an empty vector.
    u8 *rgba = stbi_load_from_memory((const u8 *)file.data, (int)file.len, width, height, &channels, 4);
    std::vector<u32> pixels;
    if (!rgba) return pixels;
    for (int i = 0; i < *width * *height; i++) {
        pixels.push_back((u32)rgba[i * 4] << 16 | (u32)rgba[i * 4 + 1] << 8 | rgba[i * 4 + 2]);
    }
    stbi_image_free(rgba);
    return pixels;
}

void fill_pattern(Window *window) {
    Bitmap &buffer = window->back_buffer;
    for (i32 y = 0; y < buffer.height; y++) {
        for (i32 x = 0; x < buffer.width; x++) {
            // The products outgrow a byte and spill upwards: at x = 100, y = 60 they are 0x190 and
            // 0x12C, giving 0xFF912C3C. The test therefore compares with the buffer itself and
            // does not work the colours out again.
            buffer.pixels[y * buffer.width + x] = 0xFF000000u | (u32)(x * 4) << 16 | (u32)(y * 5) << 8 | 0x3C;
        }
    }
}

TEST_F(Win32ClipboardTest, WindowCopyReadsBackAsItsPixels) {
    Window *window = open_quiet(200, 120, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    fill_pattern(window);
    os_present(window);
    // GDI may batch a thread's drawing calls; the flush gets the presented pixels drawn before the
    // copy is taken.
    GdiFlush();
    os_copy_window_to_clipboard(window);
    Str picture = {};
    std::string listing;
    ASSERT_EQ(0, read_picture(&picture, &listing));
    EXPECT_NE(std::string::npos, listing.find("CLIP 2 = CF_BITMAP\n")) << listing;
    int width = 0, height = 0;
    std::vector<u32> pixels = decode_rgb(picture, &width, &height);
    os_free_str(&picture);
    ASSERT_EQ(200, width);
    ASSERT_EQ(120, height);
    int wrong = 0;
    // The mask drops the alpha, which decode_rgb leaves out too. Mismatches are counted so that a
    // bad copy gives one failure, not up to 24000.
    for (i32 i = 0; i < 200 * 120; i++) wrong += pixels[i] != (window->back_buffer.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(0, wrong);

    // With no window the copy is of the screen, checked by size alone because its contents are not
    // known.
    os_copy_window_to_clipboard(nullptr);
    ASSERT_EQ(0, read_picture(&picture, &listing));
    std::vector<u32> screen = decode_rgb(picture, &width, &height);
    os_free_str(&picture);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
}

// --- through Wine's bridge to the X clipboard ------------------------------------------------

// What xclip gives for the target, through a file of the scratch folder.
std::string xclip_out(const std::string &folder, const char *target) {
    std::string output = folder + "/xclip_output";
    if (!run_unix_command(std::string("xclip -selection clipboard -o -t ") + target + " > '" + output + "'")) {
        return "<xclip did not run>";
    }
    return read_unix_file(output.c_str());
}

void xclip_in(const std::string &folder, const char *target, const std::string &bytes) {
    std::string input = folder + "/xclip_input";
    ASSERT_TRUE(write_unix_file(input.c_str(), bytes));
    // The copy of xclip that stays to serve the clipboard must not keep our
    // output open.
    ASSERT_TRUE(run_unix_command(std::string("xclip -selection clipboard -i -t ") + target + " '" + input +
                                 "' </dev/null >/dev/null 2>&1"));
}

TEST_F(Win32ClipboardTest, TextCrossesToAndFromXclip) {
    std::string big;
    while (big.size() < (1 << 20)) big += "line \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\n";
    for (const std::string &text : {std::string("plain"), std::string("gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"), big}) {
        ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)text.size(), (char *)text.c_str()}));
        EXPECT_TRUE(xclip_out(unix_folder, "UTF8_STRING") == text) << "text of " << text.size() << " bytes";
    }
    // The system's texts end their lines in CR LF: Wine's bridge makes them so.
    for (const std::string &text : {std::string("from xclip \xc3\xa0 \xf0\x9f\x98\x80"), big}) {
        xclip_in(unix_folder, "UTF8_STRING", text);
        std::string expected;
        for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        Str got = os_get_clipboard_text();
        EXPECT_TRUE(str_text(got) == expected) << "text of " << text.size() << " bytes, read " << got.len;
        os_free_str(&got);
    }
}

// Another program's bytes come back as well-formed UTF-8, as on X11: the text
// ends at the first zero, and what is ill-formed reads as U+FFFD. Wine's
// bridge makes UTF-16 of xclip's bytes by a rule of its own (an ill-formed
// sequence may give fewer replacements), so what it hands on is `bridged`;
// the text we are given is offered to xclip by the layer's own rule. Text put
// here in the 8-bit format alone is read the same way.
TEST_F(Win32ClipboardTest, ForeignTextIsWellFormedUtf8EndingAtItsFirstZero) {
    const std::string r = "\xef\xbf\xbd";
    const struct {
        const char *what;
        std::string offered, read, bridged;
    } cases[] = {
        {"zeros", std::string("ab\0cd\0", 6), "ab", "ab"},
        {"a stray byte, a cut sequence, a surrogate", "a\xff" "b\xe2\x82" "c\xed\xa0\x80",
         "a" + r + "b" + r + "c" + r + r + r, "a" + r + "b" + r + "c" + r + r},
        {"an overlong slash", "\xc0\xaf/", r + r + "/", r + r + "/"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r, r + r + r},
        {"well-formed", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xf0\x9f\x98\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        xclip_in(unix_folder, "UTF8_STRING", c.offered);
        Str got = os_get_clipboard_text();
        EXPECT_EQ(c.bridged, str_text(got));
        if (got.data) {
            EXPECT_EQ(0, got.data[got.len]);
        }
        os_free_str(&got);

        ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)c.offered.size(), (char *)c.offered.data()}));
        EXPECT_EQ(c.read, xclip_out(unix_folder, "UTF8_STRING")) << "offered by us";
    }
    put_on_clipboard({{CF_TEXT, std::string("plain\0more", 10)}});
    Str plain = os_get_clipboard_text();
    EXPECT_EQ("plain", str_text(plain));
    os_free_str(&plain);
}

TEST_F(Win32ClipboardTest, PngOfferedByXclipComesBackByteForByte) {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 4000; i++) png += (char)(i * 29);
    xclip_in(unix_folder, "image/png", png);
    Str picture = {};
    std::string listing;
    ASSERT_EQ(0, read_picture(&picture, &listing)) << listing;
    EXPECT_TRUE(str_text(picture) == png) << picture.len << " bytes; listing:\n" << listing;
    os_free_str(&picture);
}

} // namespace
