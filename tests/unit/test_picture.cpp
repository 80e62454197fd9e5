// Tests of reading picture files: sizes, storage, transparency flags, the
// colour order change and the failures that leave the bitmap untouched.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
// Only the PNG writer is used, and the writer's tables leave fields to zero.
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "base/base_memory.h"
#include "gfx/picture.h"
#include "scratch_folder.h"

namespace {

// A private folder for the pictures of one test.
class PictureFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Otherwise path_of would turn an empty
    // folder into paths at the root of the file system.
    void SetUp() override
    {
        folder = make_scratch_folder("tarvish_picture");
        ASSERT_FALSE(folder.empty());
    }
    // Runs even when an ASSERT ends the test body early, so the files go away in that case too.
    void TearDown() override { remove_scratch_folder(folder); }

    std::string path_of(const char *name)
    {
        std::string path = folder + "/" + name;
        return path;
    }
    // The rows are packed without padding, so bytes must hold width * height * channels values.
    // The check is an EXPECT because gtest's fatal assertions work only in functions that return
    // void.
    std::string write_png(const char *name, int width, int height, const std::vector<u8> &bytes, int channels = 4)
    {
        std::string path = path_of(name);
        EXPECT_NE(stbi_write_png(path.c_str(), width, height, channels, bytes.data(), width * channels), 0);
        return path;
    }
    std::string write_bytes(const char *name, const std::vector<u8> &bytes)
    {
        std::string path = path_of(name);
        // Binary mode matters on Windows, where text mode would write every '\n' as two bytes and
        // spoil the exact file lengths the tests depend on.
        FILE *file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!file) return path;
        // An empty vector may have a null data pointer, so the write is skipped; the open alone
        // has already made the empty file.
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return path;
    }
    // Gives an empty vector when the file cannot be opened; the caller notices through its check
    // of the size.
    static std::vector<u8> read_bytes(const std::string &path)
    {
        std::vector<u8> bytes;
        FILE *file = fopen(path.c_str(), "rb");
        if (!file) return bytes;
        // An int, so that a 0xFF byte stays distinct from EOF.
        int c;
        while ((c = fgetc(file)) != EOF) bytes.push_back((u8)c);
        fclose(file);
        return bytes;
    }

    std::string folder;
};

Str as_str(const std::string &path)
{
    // Borrows the characters, so the string must outlive the Str. A temporary passed inside a
    // load_picture call lives until that call has returned.
    return Str{(i64)path.size(), (char *)path.c_str()};
}

// RGBA bytes of a picture whose alphas are given; the colours differ per pixel.
std::vector<u8> rgba_with_alphas(const std::vector<u8> &alphas)
{
    std::vector<u8> rgba;
    for (size_t i = 0; i < alphas.size(); i++) {
        // Pixel 1 is 10, 21, 249 and its alpha. Red, green and blue differ within a pixel, so
        // swapped channels show up as well as swapped pixels.
        u8 p[4] = {(u8)(10 * i), (u8)(20 + i), (u8)(250 - i), alphas[i]};
        rgba.insert(rgba.end(), p, p + 4);
    }
    return rgba;
}

TEST_F(PictureFiles, LoadsPixelsUnchangedWithTheirTransparency)
{
    // An alpha below 255 sets the transparency flag, and one strictly between 0 and 255 sets
    // translucency too. The last two cases put the partial alpha at the end, where a scan that
    // stops early misses it, and before a hole, which must not clear what was found.
    const struct {
        const char *what;
        std::vector<u8> alphas; // 2 x 2, row by row
        u8 flags;
    } cases[] = {
        {"opaque", {255, 255, 255, 255}, 0},
        {"holes only", {255, 0, 0, 255}, BITMAP_HAS_TRANSPARENCY},
        {"one partly transparent pixel, last", {255, 255, 255, 1}, BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY},
        {"partly transparent before a hole", {254, 0, 255, 255}, BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> rgba = rgba_with_alphas(c.alphas);
        std::string path = write_png(("flags" + std::to_string(n++) + ".png").c_str(), 2, 2, rgba);

        Bitmap picture = {};
        ASSERT_EQ(load_picture(&picture, as_str(path)), PICTURE_OK);
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.flags, c.flags);
        // The colours under alpha 0 count too: the second pixel of "holes only" must still be 10,
        // 21, 249, 0, so loading may not premultiply or blank it.
        EXPECT_EQ(memcmp(picture.pixels, rgba.data(), rgba.size()), 0) << "pixels must stay in RGBA order";
        os_free(picture.pixels);
        // The runs are a separate allocation from the pixels and need their own free.
        os_free((void *)picture.runs);
    }
}

TEST_F(PictureFiles, StorageIsThePowerOfTwoAboveThePixels)
{
    // Capacity is in bytes at 4 per pixel: 3 x 3 needs 36 and gets 64, 5 x 7 needs 140 and gets
    // 256. 1 x 1 and 8 x 8 need exactly 4 and 256, powers of two already, and must not be doubled.
    const struct {
        int width, height;
        i32 capacity;
    } cases[] = {{3, 3, 64}, {1, 1, 4}, {8, 8, 256}, {5, 7, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<u8> rgba((size_t)(c.width * c.height * 4), 255);
        std::string path = write_png(("size" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png").c_str(),
                                     c.width, c.height, rgba);
        Bitmap picture = {};
        ASSERT_EQ(load_picture(&picture, as_str(path)), PICTURE_OK);
        EXPECT_EQ(picture.capacity, c.capacity);
        os_free(picture.pixels);
    }
}

TEST_F(PictureFiles, SwapRedBlueGivesTheDrawingOrder)
{
    // Stored without alpha, so loading must also make every pixel 4 bytes.
    std::string path = write_png("colours.png", 2, 1, {255, 0, 0, 1, 2, 3}, 3);
    Bitmap picture = {};
    ASSERT_EQ(load_picture(&picture, as_str(path)), PICTURE_OK);
    // Swapping leaves alpha alone, so the flags found while loading must still hold afterwards.
    u8 flags = picture.flags;
    swap_red_blue(&picture);

    // Red is loaded as the bytes FF 00 00 FF and becomes 00 00 FF FF, which a little-endian
    // machine reads as 0xFFFF0000.
    EXPECT_EQ(picture.pixels[0], 0xFFFF0000u) << "opaque red";
    const u8 *second = (const u8 *)&picture.pixels[1];
    EXPECT_EQ(std::vector<u8>(second, second + 4), (std::vector<u8>{3, 2, 1, 255}));
    EXPECT_EQ(picture.flags, flags);
    os_free(picture.pixels);
}

TEST_F(PictureFiles, FailuresLeaveTheBitmapUnchanged)
{
    // A real picture, cut short in the middle of its pixel data.
    std::vector<u8> rgba(16 * 16 * 4);
    // Irregular bytes compress badly, so pixel data makes up most of the file and the cut at half
    // its length falls inside it.
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (u8)(i * 37 + i / 7);
    std::vector<u8> whole = read_bytes(write_png("whole.png", 16, 16, rgba));
    // Also stops the test if the file could not be written or read back, since read_bytes then
    // gives nothing.
    ASSERT_GT(whole.size(), 64u);
    std::vector<u8> truncated(whole.begin(), whole.begin() + (long)whole.size() / 2);

    const std::vector<u8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<u8> bomb_19 = {0x89, 0x00, 0x03, 0x54, 0x45, 0x00, 0x01, 0x00, 0x2e, 0x60,
                                     0x18, 0x18, 0x00, 0x18, 0x2e, 0x60, 0x18, 0x18, 0x3a};
    const std::vector<u8> bomb_26 = {0x89, 0x00, 0x03, 0x54, 0x45, 0x00, 0x00, 0x00, 0x80, 0x00, 0x54, 0x03, 0x00,
                                     0xff, 0xfb, 0x18, 0x18, 0x00, 0x18, 0x00, 0x15, 0x00, 0x20, 0x82, 0x06, 0x00};
    // The 12 bytes after the header are exactly what the two 16-bit maps below need: 3 * 2 * 2 for
    // grey and 2 * 1 * 3 * 2 for colour. Those are therefore refused for their depth, not for
    // missing data.
    auto ppm = [](const char *header) {
        std::vector<u8> bytes(header, header + strlen(header));
        bytes.resize(bytes.size() + 12, 0x7f);
        return bytes;
    };
    const std::vector<u8> huge_ppm = ppm("P6\n65535 65535\n255\n");
    // The width of 16384 is allowed, as ThePictureAtTheSideLimitLoads shows, so it is the number
    // of pixels that is refused. 16384 x 4096 would equal 8192 x 8192, a size that gets past this
    // check in a case below.
    const std::vector<u8> many_pixels_ppm = ppm("P6\n16384 4097\n255\n");
    // A side of zero counts as unreadable, not as a file that holds too little.
    const std::vector<u8> empty_ppm = ppm("P6\n4 0\n255\n");
    // The decoder converts these to four channels as if they had 8 bits and
    // reads past its own pixels.
    const std::vector<u8> wide_grey_map = ppm("P5\n3 2\n65535\n");
    const std::vector<u8> wide_pixel_map = ppm("P6\n2 1\n65535\n");
    // Headers whose data cannot hold what they claim, in any coding of their format.
    auto text = [](const std::string &bytes) { return std::vector<u8>(bytes.begin(), bytes.end()); };
    // The leading zeros must not change the number. 8192 x 8192 passes the size check, so the
    // refusal has to come from comparing the 201,326,592 bytes needed with the none that follow.
    const std::vector<u8> pixel_map_without_pixels = text("P6\n08192 08192\n255\n");
    // Two pixels need 6 bytes and 5 follow. The comment in the header must not be counted as pixel
    // data, or the file would seem long enough.
    const std::vector<u8> pixel_map_a_byte_short = text("P6 # two pixels\n2 1\n255\n" + std::string(5, 'x'));
    // 3086 x 8970 pixels in runs of 128, five runs of four bytes.
    std::vector<u8> run_length_targa = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0x0C, 0x0A, 0x23, 24, 0};
    // Five runs cover at most 640 pixels of the 27,681,420 claimed. That claim is below the pixel
    // limit, so only a check of the data against the format's best compression refuses it.
    for (int run = 0; run < 5; run++) run_length_targa.insert(run_length_targa.end(), {0xFF, 1, 2, 3});
    // A 1 x 1 frame on a screen of 4096 x 4096 with two colours.
    const std::vector<u8> gif_screen_fill = {'G', 'I', 'F', '8', '9', 'a', 0, 0x10, 0, 0x10, 0x80, 0, 0, 0, 0, 0,
                                             255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
                                             0x3B};
    // The decoder's own reading of this width overflows an int.
    const std::vector<u8> overflowing_width = text("P66666666663\x7f");
    // The files are written while this table is being built, before the first load. The expected
    // results also tell the checks apart: 8 bytes are too short even with a valid signature, while
    // 9 bytes of garbage get as far as being unreadable.
    const struct {
        const char *what;
        std::string path;
        i32 result;
    } cases[] = {
        {"missing file", folder + "/missing.png", PICTURE_UNREADABLE},
        {"empty file", write_bytes("empty.png", {}), PICTURE_TOO_SHORT},
        {"8 bytes", write_bytes("signature.png", png_signature), PICTURE_TOO_SHORT},
        {"9 bytes that are no picture", write_bytes("garbage.png", {1, 2, 3, 4, 5, 6, 7, 8, 9}), PICTURE_UNREADABLE},
        {"truncated picture", write_bytes("truncated.png", truncated), PICTURE_UNREADABLE},
        // Headers that claim far more pixels than the file holds: refused
        // before the decoder allocates for them.
        {"19 bytes claiming 6144 x 24622", write_bytes("bomb19.png", bomb_19), PICTURE_TOO_LARGE},
        {"26 bytes claiming a huge picture", write_bytes("bomb26.png", bomb_26), PICTURE_TOO_LARGE},
        {"header of 65535 x 65535", write_bytes("huge.ppm", huge_ppm), PICTURE_TOO_LARGE},
        {"header of 16384 x 4097", write_bytes("many.ppm", many_pixels_ppm), PICTURE_TOO_LARGE},
        {"no pixels: 4 x 0", write_bytes("empty.ppm", empty_ppm), PICTURE_UNREADABLE},
        {"16 bits a channel, grey", write_bytes("wide.pgm", wide_grey_map), PICTURE_UNREADABLE},
        {"16 bits a channel, colour", write_bytes("wide.ppm", wide_pixel_map), PICTURE_UNREADABLE},
        {"8192 x 8192 without pixels", write_bytes("hollow.ppm", pixel_map_without_pixels), PICTURE_HOLDS_TOO_LITTLE},
        {"a pixel map a byte short", write_bytes("short.ppm", pixel_map_a_byte_short), PICTURE_HOLDS_TOO_LITTLE},
        {"38 bytes of runs claiming 3086 x 8970", write_bytes("runs.tga", run_length_targa), PICTURE_HOLDS_TOO_LITTLE},
        {"a pixel on a screen of 4096 x 4096", write_bytes("fill.gif", gif_screen_fill), PICTURE_HOLDS_TOO_LITTLE},
        {"a width of 10 digits", write_bytes("overflow.ppm", overflowing_width), PICTURE_TOO_LARGE},
    };
    u32 unrelated = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No field starts at zero, so a failure that clears the bitmap shows as clearly as one
        // that half fills it. The pixel pointer refers to a local variable, which the loader must
        // neither free nor replace.
        Bitmap picture = {7, 9, &unrelated, 5, 3};
        EXPECT_EQ(load_picture(&picture, as_str(c.path)), c.result);
        EXPECT_EQ(picture.width, 7);
        EXPECT_EQ(picture.height, 9);
        EXPECT_EQ(picture.pixels, &unrelated);
        EXPECT_EQ(picture.capacity, 5);
        EXPECT_EQ(picture.flags, 3);
    }

    Bitmap picture = {};
    // An empty path is unreadable like a missing file, whereas an empty file is too short.
    EXPECT_EQ(load_picture(&picture, Str{0, nullptr}), PICTURE_UNREADABLE) << "empty path";
    EXPECT_EQ(picture.pixels, nullptr);
}

// The header is read as the decoder reads it: comments, blanks of every kind,
// and the pixels from the one byte after the maximum on.
TEST_F(PictureFiles, APixelMapWithCommentsThatHoldsItsPixelsLoads)
{
    // The first comment touches the P6 with no blank between, and the second stands between the
    // height and the maximum. Carriage return, tab, vertical tab and form feed all have to count
    // as blanks.
    std::string header = "P6# made by hand\r\n\t2 \v\f1 #one row\n255\n";
    std::vector<u8> bytes(header.begin(), header.end());
    // The first pixel byte, 10, is also the code of a line feed. A reader that skipped every blank
    // after the maximum would swallow it and find only five of the six bytes.
    for (u8 byte : {10, 20, 30, 40, 50, 60}) bytes.push_back(byte);
    Bitmap picture = {};
    ASSERT_EQ(load_picture(&picture, as_str(write_bytes("commented.ppm", bytes))), PICTURE_OK);
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    const u8 *pixels = (const u8 *)picture.pixels;
    // The file has three channels, so loading adds an alpha of 255 to both pixels.
    EXPECT_EQ(std::vector<u8>(pixels, pixels + 8), (std::vector<u8>{10, 20, 30, 255, 40, 50, 60, 255}));
    os_free(picture.pixels);
}

TEST_F(PictureFiles, ThePictureAtTheSideLimitLoads)
{
    std::string header = "P6\n16384 1\n255\n";
    std::vector<u8> bytes(header.begin(), header.end());
    // All 49,152 bytes of pixel data are there and one row is far below the limit on pixels, so
    // only the check of the side could refuse this picture.
    bytes.resize(bytes.size() + 16384 * 3, 0x40);
    Bitmap picture = {};
    ASSERT_EQ(load_picture(&picture, as_str(write_bytes("wide.ppm", bytes))), PICTURE_OK);
    EXPECT_EQ(picture.width, 16384);
    EXPECT_EQ(picture.height, 1);
    os_free(picture.pixels);
}

} // namespace
