// Tests of the blits: clipping on every side, the choice between plain,
// cut-out and blended copies, the blend's exact bytes and the opacity factor.
#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "gfx/blit.h"
#include "tests/unit/blend_cases.h"

namespace {

// Opaque grey whose third byte, 0x7F, differs from the 0x40 of source_pixel, so a copied pixel
// cannot be mistaken for an untouched one.
const u32 BACKGROUND = pixel(0x7F, 0x7F, 0x7F, 0xFF);
const u32 GUARD = 0xDEADBEEF;
// Pixels in each band, one before and one after the picture. A stray write within this distance
// lands inside the vector, where it can be detected. Spilling from one row into the next stays
// inside the picture and has to be caught by comparing pixels.
const i32 GUARD_PIXELS = 64;

// A bitmap whose pixels sit between two guard bands, so that a write outside
// the picture shows up as a changed guard.
struct Canvas {
    // bitmap.pixels points into this vector. Moving a Canvas keeps the pointer valid because the
    // heap block moves along, but a copy's bitmap would still point at the original's storage.
    std::vector<u32> storage;
    Bitmap bitmap;
};

Canvas make_canvas(i32 width, i32 height, u32 fill)
{
    Canvas canvas;
    canvas.storage.assign((size_t)(width * height + 2 * GUARD_PIXELS), GUARD);
    canvas.bitmap = Bitmap{width, height, canvas.storage.data() + GUARD_PIXELS, width * height * 4, 0};
    for (i32 i = 0; i < width * height; i++) canvas.bitmap.pixels[i] = fill;
    return canvas;
}

// Looks only at the two bands; the picture between them may hold anything, even the guard value.
bool guards_intact(const Canvas &canvas)
{
    size_t after = (size_t)GUARD_PIXELS + (size_t)(canvas.bitmap.width * canvas.bitmap.height);
    for (size_t i = 0; i < canvas.storage.size(); i++) {
        bool in_guard = i < (size_t)GUARD_PIXELS || i >= after;
        if (in_guard && canvas.storage[i] != GUARD) return false;
    }
    return true;
}

// Rows are packed, so the width is also the stride. Coordinates are not checked.
u32 at(const Bitmap &bitmap, i32 x, i32 y)
{
    return bitmap.pixels[y * bitmap.width + x];
}

// Opaque and different at every position: bytes 0 and 1 are the coordinates.
u32 source_pixel(i32 x, i32 y)
{
    return pixel((u32)x, (u32)y, 0x40, 0xFF);
}

// rect is in source coordinates, and x, y is where its top left goes in the destination. Cutting
// at the destination's edge moves the source start: {2, 0, 6, 2} at x = -3 loses three columns, so
// drawing starts at x = 0 from source column 5. Cutting at the source's edge only shortens the
// area: {-4, 0, 7, 2} at x = 2 loses four columns and draws the remaining three, still from x = 2.
struct ClipCase {
    const char *what;
    Rect rect;
    i32 x, y;
    Rect drawn;         // destination area that changes; w = 0 when nothing does
    i32 from_x, from_y; // source pixel that lands at the area's top left
};

// Source 16 x 12, destination 10 x 8.
const ClipCase CLIP_CASES[] = {
    {"inside both", {2, 3, 4, 3}, 1, 2, {1, 2, 4, 3}, 2, 3},
    {"negative destination x", {2, 0, 6, 2}, -3, 1, {0, 1, 3, 2}, 5, 0},
    {"negative destination y", {0, 2, 3, 5}, 4, -2, {4, 0, 3, 3}, 0, 4},
    {"negative source x keeps the position", {-4, 0, 7, 2}, 2, 2, {2, 2, 3, 2}, 0, 0},
    {"negative source y keeps the position", {1, -3, 2, 5}, 0, 0, {0, 0, 2, 2}, 1, 0},
    {"beyond the source's right and bottom", {13, 10, 6, 6}, 0, 0, {0, 0, 3, 2}, 13, 10},
    {"beyond the destination's right and bottom", {0, 0, 6, 6}, 7, 5, {7, 5, 3, 3}, 0, 0},
    {"clipped on all sides", {-1, -1, 20, 20}, -2, -2, {0, 0, 10, 8}, 2, 2},
    {"right of the destination", {0, 0, 4, 4}, 10, 0, {0, 0, 0, 0}, 0, 0},
    {"left of the destination", {0, 0, 4, 4}, -4, 0, {0, 0, 0, 0}, 0, 0},
    {"below the destination", {0, 0, 4, 4}, 0, 8, {0, 0, 0, 0}, 0, 0},
    {"above the destination", {0, 0, 4, 4}, 0, -4, {0, 0, 0, 0}, 0, 0},
    {"right of the source", {16, 0, 4, 4}, 0, 0, {0, 0, 0, 0}, 0, 0},
    {"above the source", {0, -4, 4, 4}, 0, 0, {0, 0, 0, 0}, 0, 0},
    {"zero width", {0, 0, 0, 3}, 0, 0, {0, 0, 0, 0}, 0, 0},
    {"negative height", {0, 0, 3, -2}, 0, 0, {0, 0, 0, 0}, 0, 0},
    {"far outside, no overflow", {0, 0, 4, 4}, 2147483647, -2147483647 - 1, {0, 0, 0, 0}, 0, 0},
    {"huge width, no overflow", {10, 0, 2147483647, 2}, 0, 0, {0, 0, 6, 2}, 10, 0},
};

// Every way of drawing that must clip alike.
struct DrawVariant {
    const char *what;
    u8 flags;
    f32 factor; // 1 draws with blit
};

// The source is opaque, so the first three variants must all give a plain copy, and one table of
// expected areas serves every variant. Only the faded one changes the colours.
const DrawVariant DRAW_VARIANTS[] = {
    {"plain", 0, 1.0f},
    {"cut-out", BITMAP_HAS_TRANSPARENCY, 1.0f},
    {"blend", BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY, 1.0f},
    {"faded", 0, 0.5f},
};

// Supplies the 16 x 12 source that the clip cases assume; the pixel loops rely on those literal
// sizes.
class BlitClipping : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = make_canvas(16, 12, 0);
        for (i32 y = 0; y < 12; y++) {
            for (i32 x = 0; x < 16; x++) source.bitmap.pixels[y * 16 + x] = source_pixel(x, y);
        }
    }
    Canvas source;
};

// Runs each variant through each clip case and compares the whole destination, so pixels missed
// inside the area and pixels touched outside it both fail.
TEST_F(BlitClipping, DrawsExactlyTheClippedArea)
{
    for (const DrawVariant &variant : DRAW_VARIANTS) {
        for (const ClipCase &c : CLIP_CASES) {
            SCOPED_TRACE(std::string(variant.what) + ", " + c.what);
            // A fresh destination per case, as leftovers of an earlier draw would hide missing
            // pixels and alter the blended ones.
            Canvas destination = make_canvas(10, 8, BACKGROUND);
            // The source is shared between the cases, so its flags are set again before each draw.
            source.bitmap.flags = variant.flags;
            if (variant.factor < 1.0f) {
                blit_alpha(&destination.bitmap, &source.bitmap, c.rect, c.x, c.y, variant.factor);
            } else {
                blit(&destination.bitmap, &source.bitmap, c.rect, c.x, c.y);
            }

            EXPECT_TRUE(guards_intact(destination));
            // Guards reveal writes only. A read outside the source would show up as a wrong colour
            // in the comparison below, once that pixel is drawn.
            EXPECT_TRUE(guards_intact(source));
            for (i32 y = 0; y < 8; y++) {
                for (i32 x = 0; x < 10; x++) {
                    // The right and bottom edges are exclusive, so an area of width 0 marks no
                    // pixel as drawn.
                    bool drawn = x >= c.drawn.x && x < c.drawn.x + c.drawn.w && y >= c.drawn.y &&
                                 y < c.drawn.y + c.drawn.h;
                    u32 expected = BACKGROUND;
                    if (drawn) {
                        // Maps a destination pixel back to its source. In the first case, pixel
                        // (3, 3) lies 2 columns and 1 row into the area at (1, 2), so it comes
                        // from source pixel (2 + 2, 3 + 1) = (4, 4).
                        u32 from = source_pixel(c.from_x + x - c.drawn.x, c.from_y + y - c.drawn.y);
                        // The conversion truncates: 255 x 0.5 = 127.5 becomes 127. Since the
                        // source is opaque, the faded alpha simply replaces its alpha byte, and an
                        // ordinary blend gives the expected result.
                        u32 faded_alpha = (u32)(255.0f * variant.factor);
                        expected = variant.factor < 1.0f
                                       ? blend_pixel((from & 0x00FFFFFF) | faded_alpha << 24, BACKGROUND)
                                       : from;
                    }
                    // ASSERT ends the test at the first wrong pixel, rather than reporting up to
                    // 80 failures for one bad clip.
                    ASSERT_EQ(pixel_text(at(destination.bitmap, x, y)), pixel_text(expected))
                        << "at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(BlitPaths, SourceFlagsChooseTheCopy)
{
    Canvas source = make_canvas(4, 1, 0);
    // 127 and 128 sit on either side of the cut-out threshold; 0 and 255 are the ends where
    // blending must skip or copy.
    const u32 alphas[4] = {0, 127, 128, 255};
    u32 s[4];
    for (int i = 0; i < 4; i++) s[i] = source.bitmap.pixels[i] = pixel(10, 20, 30, alphas[i]);
    const u32 d = BACKGROUND;

    struct PathCase {
        const char *what;
        u8 flags;
        u32 expected[4];
    } cases[] = {
        {"plain copies every pixel whole", 0, {s[0], s[1], s[2], s[3]}},
        {"cut-out keeps alpha 128 and up", BITMAP_HAS_TRANSPARENCY, {d, d, s[2], s[3]}},
        {"blend mixes partial alpha",
         BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY,
         {d, blend_pixel(s[1], d), blend_pixel(s[2], d), s[3]}},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.what);
        Canvas destination = make_canvas(4, 1, d);
        source.bitmap.flags = c.flags;
        blit(&destination.bitmap, &source.bitmap, Rect{0, 0, 4, 1}, 0, 0);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(pixel_text(destination.bitmap.pixels[i]), pixel_text(c.expected[i])) << "pixel " << i;
        }
    }
}

// Checks blend_pixel against bytes listed in a table. The clipping and path tests compute their
// expected values with blend_pixel, so they depend on this one holding.
TEST(BlendPixel, ExactBytes)
{
    for (const BlendCase &c : BLEND_CASES) {
        EXPECT_EQ(pixel_text(blend_pixel(c.source, c.destination)), pixel_text(c.expected))
            << c.what << ": " << pixel_text(c.source) << " over " << pixel_text(c.destination);
    }
}

TEST(BlitAlpha, FactorRules)
{
    // An opaque card pixel without flags, over an opaque and an empty pixel.
    const u32 card = pixel(200, 100, 0, 255);
    const u32 opaque = pixel(0, 0, 255, 255);
    // Its colour is not zero, so any share of an empty pixel leaking into the blend would change
    // the result.
    const u32 empty = pixel(9, 9, 9, 0);
    Canvas source = make_canvas(2, 1, card);

    // At 0.4 the alpha is 255 x 0.4 = 102. Over the opaque blue this gives 200 x 0.4 = 80, 100 x
    // 0.4 = 40 and 255 x 0.6 = 153; over the empty pixel the card's colour stays whole with alpha
    // 102. The last case differs from factor 0: 0.255 truncates to alpha 0, yet the empty pixel
    // still takes the card's colour, where factor 0 leaves it untouched.
    struct FactorCase {
        const char *what;
        f32 factor;
        u32 over_opaque, over_empty;
    } cases[] = {
        {"0.4 fades to alpha 102", 0.4f, pixel(80, 40, 153, 255), pixel(200, 100, 0, 102)},
        {"1 is a plain copy", 1.0f, card, card},
        {"above 1 is a plain copy", 2.0f, card, card},
        {"NaN is a plain copy", NAN, card, card},
        {"0 draws nothing", 0.0f, opaque, empty},
        {"negative draws nothing", -0.5f, opaque, empty},
        {"a factor that fades to alpha 0", 0.001f, opaque, pixel(200, 100, 0, 0)},
    };
    for (const FactorCase &c : cases) {
        SCOPED_TRACE(c.what);
        Canvas destination = make_canvas(2, 1, opaque);
        destination.bitmap.pixels[1] = empty;
        blit_alpha(&destination.bitmap, &source.bitmap, Rect{0, 0, 2, 1}, 0, 0, c.factor);
        EXPECT_EQ(pixel_text(destination.bitmap.pixels[0]), pixel_text(c.over_opaque));
        EXPECT_EQ(pixel_text(destination.bitmap.pixels[1]), pixel_text(c.over_empty));
    }
}

TEST(BlitAlpha, AtFullFactorFollowsTheSourceFlags)
{
    // A cut-out picture: blit_alpha at 1 must skip the hole, not blend or copy it.
    Canvas source = make_canvas(2, 1, pixel(10, 20, 30, 255));
    // Alpha 100 is below the cut-out threshold of 128. A copy would store these bytes and a blend
    // would mix them in, so finding BACKGROUND unchanged proves the skip.
    source.bitmap.pixels[1] = pixel(10, 20, 30, 100);
    source.bitmap.flags = BITMAP_HAS_TRANSPARENCY;
    Canvas destination = make_canvas(2, 1, BACKGROUND);
    blit_alpha(&destination.bitmap, &source.bitmap, Rect{0, 0, 2, 1}, 0, 0, 1.0f);
    EXPECT_EQ(pixel_text(destination.bitmap.pixels[0]), pixel_text(pixel(10, 20, 30, 255)));
    EXPECT_EQ(pixel_text(destination.bitmap.pixels[1]), pixel_text(BACKGROUND));
}

} // namespace
