// Reading the window icon's ICO file into _NET_WM_ICON items: the images it
// holds, row order and colour layout, and files that are damaged or hold
// images of other kinds.
#include <gtest/gtest.h>

#include "os/x11/x11_private.h"

#include <vector>

namespace {

// One image of a made-up ICO file, pixels 0xAARRGGBB rows top-down.
struct IcoImage {
    // The directory stores each size in one byte, so a made-up image must stay below 256 on both
    // sides. `pixels` needs width times height items, because `image_bytes` indexes it without a
    // check.
    i32 width, height;
    std::vector<u32> pixels;
    // Changes only the depth that the directory and the bitmap header state; the pixels are still
    // written as 32-bit values.
    u16 bits = 32;
    bool png = false;        // stands in for a PNG-compressed image
    // Affects the directory entry alone. The image's bytes stay in place, so images after it keep
    // correct offsets.
    u32 offset_shift = 0;    // added to the directory's offset of the image
    i32 header_width = 0;    // when not 0, the width the bitmap header claims
};

// Low byte first, as ICO files store numbers: 0x1234 becomes 34 12. Bits above the 16th are
// dropped.
void put16(std::vector<u8> *out, u32 value) {
    out->push_back((u8)value);
    out->push_back((u8)(value >> 8));
}
void put32(std::vector<u8> *out, u32 value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Gives the image as it lies in the file: a 40-byte header, the colour rows, then the mask. A 2 by
// 2 image takes 40 + 16 + 8 = 64 bytes.
std::vector<u8> image_bytes(const IcoImage &image) {
    std::vector<u8> bytes;
    if (image.png) {
        const u8 signature[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
        bytes.assign(signature, signature + sizeof(signature));
        bytes.resize(64, 0);
        return bytes;
    }
    put32(&bytes, 40);
    put32(&bytes, (u32)(image.header_width ? image.header_width : image.width));
    // An ICO bitmap header counts the colour rows and the mask rows together, hence twice the
    // height.
    put32(&bytes, (u32)image.height * 2);
    put16(&bytes, 1);
    put16(&bytes, image.bits);
    // Six zero fields of 4 bytes fill the 16 bytes written so far up to the 40 that the header's
    // first field states.
    for (int i = 0; i < 6; i++) put32(&bytes, 0);
    // Bitmap rows are stored bottom row first, so the reader has to turn them over to get back the
    // order of `pixels`.
    for (i32 y = image.height - 1; y >= 0; y--) {
        for (i32 x = 0; x < image.width; x++) put32(&bytes, image.pixels[(size_t)y * image.width + x]);
    }
    // Mask rows hold one bit per pixel, padded to 4 bytes, so 4 bytes a row is enough for widths
    // up to 32.
    bytes.resize(bytes.size() + (size_t)image.height * 4, 0); // the mask: nothing cut out
    return bytes;
}

std::vector<u8> make_ico(const std::vector<IcoImage> &images, u16 type = 1) {
    std::vector<u8> file, data;
    put16(&file, 0);
    put16(&file, type);
    put16(&file, (u32)images.size());
    // Image data starts after the 6-byte file header and one 16-byte entry per image: at 38 for
    // two images.
    u32 offset = 6 + 16 * (u32)images.size();
    for (const IcoImage &image : images) {
        std::vector<u8> bytes = image_bytes(image);
        file.push_back((u8)image.width);
        file.push_back((u8)image.height);
        file.push_back(0);
        file.push_back(0);
        put16(&file, 1);
        put16(&file, image.bits);
        put32(&file, (u32)bytes.size());
        put32(&file, offset + image.offset_shift);
        // Advances by the real size without the shift, so only the shifted image's own entry
        // points astray.
        offset += (u32)bytes.size();
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Cuts the buffer to the count the reader returns, so that comparisons cover the number of items
// as well as their values.
std::vector<long> read_icon(const std::vector<u8> &file, i32 capacity = 1000) {
    std::vector<long> items((size_t)capacity);
    items.resize((size_t)x11_icon_from_ico(file.data(), (i64)file.size(), items.data(), capacity));
    return items;
}

const IcoImage TWO_BY_TWO = {2, 2, {0xFF112233, 0x80445566, 0x00000000, 0xFFFFFFFF}};
const IcoImage ONE_BY_ONE = {1, 1, {0xFFABCDEF}};
const std::vector<long> TWO_BY_TWO_ITEMS = {2, 2, 0xFF112233, 0x80445566, 0x00000000, 0xFFFFFFFF};
const std::vector<long> ONE_BY_ONE_ITEMS = {1, 1, 0xFFABCDEF};

std::vector<long> joined(std::vector<long> a, const std::vector<long> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(X11Icon, EveryImageTopRowFirstInArgb) {
    EXPECT_EQ(read_icon(make_ico({TWO_BY_TWO, ONE_BY_ONE})), joined(TWO_BY_TWO_ITEMS, ONE_BY_ONE_ITEMS));
}

// Each odd image stands before a good one: the reader must skip it and go on, not give up on the
// file.
TEST(X11Icon, ImagesItCannotReadArePassedOver) {
    IcoImage png = ONE_BY_ONE;
    png.png = true;
    IcoImage palette = TWO_BY_TWO;
    palette.bits = 8;
    IcoImage beyond = TWO_BY_TWO;
    beyond.offset_shift = 1000;
    IcoImage too_wide = ONE_BY_ONE;
    // The directory still says 1; only the bitmap header claims 300, more than the 256 an ICO
    // directory can express.
    too_wide.header_width = 300;
    IcoImage claims_more = ONE_BY_ONE;
    claims_more.header_width = 64; // its pixels would run past the image's bytes
    const struct {
        const char *name;
        IcoImage odd;
    } cases[] = {{"a PNG image", png},
                 {"an 8-bit image", palette},
                 {"an image beyond the end of the file", beyond},
                 {"an image wider than an icon", too_wide},
                 {"an image larger than its bytes", claims_more}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_icon(make_ico({c.odd, TWO_BY_TWO})), TWO_BY_TWO_ITEMS);
    }
}

TEST(X11Icon, DamagedFilesGiveWhatIsWhole) {
    std::vector<u8> file = make_ico({TWO_BY_TWO, ONE_BY_ONE});
    // The second image spans bytes 102 to 150 and the cut takes 3 bytes of its mask. Its only
    // pixel is still there, yet the image must be dropped.
    std::vector<u8> cut(file.begin(), file.end() - 3);
    EXPECT_EQ(read_icon(cut), TWO_BY_TWO_ITEMS) << "the last image is cut short";
    std::vector<u8> directory_only(file.begin(), file.begin() + 6 + 16);
    EXPECT_EQ(read_icon(directory_only), std::vector<long>{}) << "the directory is cut short";
    EXPECT_EQ(read_icon(make_ico({TWO_BY_TWO}, 2)), std::vector<long>{}) << "a cursor file";
    // Three bytes are less than the 6-byte file header.
    EXPECT_EQ(read_icon(std::vector<u8>{0, 0, 1}), std::vector<long>{});
    // The first image uses 2 + 4 = 6 of the 7 items. The second needs 3, so it is left out whole
    // rather than written in part.
    EXPECT_EQ(read_icon(make_ico({TWO_BY_TWO, ONE_BY_ONE}), 7), TWO_BY_TWO_ITEMS) << "room for one image";
}

} // namespace
