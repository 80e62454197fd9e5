// Cell-by-cell resampling, separable: shrinking averages the source pixels
// each destination pixel covers, growing blends the two nearest.
#include "gfx/picture_scale.h"

#include <math.h>
#include <string.h>

#include "base/base_memory.h"
#include "gfx/picture_runs.h"

// The largest picture made: as large as a loaded picture may be.
static const i64 SCALED_MAX_PIXELS = 1 << 26;

// One destination pixel's source taps along an axis.
struct Taps {
    // Counted from the cell's own edge, not the picture's; scale_cell adds the cell's corner, so
    // one list serves every cell.
    i32 first; // source index of the first weight
    i32 count;
    i32 offset; // into the weight list
};

// Weights of a tent filter mapping `from` source pixels onto `to`; false when
// the lists cannot be had.
static bool make_taps(i32 from, i32 to, Taps **taps_out, f32 **weights_out) {
    f32 scale = (f32)from / (f32)to;
    // At least 1, so that growing still reaches two neighbouring pixels when scale is below 1.
    f32 radius = scale > 1.0f ? scale : 1.0f;
    // From floor(centre - radius) to ceil(centre + radius) there are at most ceil(2 * radius) + 2
    // pixels, so each destination pixel gets a fixed stretch of that many weights.
    i32 most = (i32)ceilf(radius * 2.0f) + 2;
    Taps *taps = (Taps *)os_alloc((u32)(sizeof(Taps) * (u32)to));
    f32 *weights = (f32 *)os_alloc((u32)(sizeof(f32) * (u32)to * (u32)most));
    if (!taps || !weights) {
        // The outputs are set only on success, so after a failure the caller's pointers stay null
        // and its own cleanup does not free these lists again.
        os_free(taps);
        os_free(weights);
        return false;
    }
    for (i32 i = 0; i < to; i++) {
        f32 centre = ((f32)i + 0.5f) * scale;
        i32 first = (i32)floorf(centre - radius);
        i32 last = (i32)ceilf(centre + radius);
        // Clamping to the cell keeps neighbouring cells out of the blend; the weights lost at an
        // edge are made up by the division by total below.
        if (first < 0) first = 0;
        if (last > from - 1) last = from - 1;
        f32 *w = weights + (i64)i * most;
        f32 total = 0.0f;
        i32 count = 0;
        for (i32 s = first; s <= last && count < most; s++) {
            f32 weight;
            // Example: 5 pixels onto 2 gives scale 2.5; destination 0 covers 0 to 2.5, so its
            // weights are 1, 1, 0.5, 0, 0, which become 0.4, 0.4, 0.2, 0, 0.
            if (scale > 1.0f) {
                // Shrinking: how much of the source pixel the destination pixel covers.
                f32 left = (f32)s > centre - scale * 0.5f ? (f32)s : centre - scale * 0.5f;
                f32 right = (f32)(s + 1) < centre + scale * 0.5f ? (f32)(s + 1) : centre + scale * 0.5f;
                weight = right > left ? right - left : 0.0f;
            } else {
                // Example: 2 pixels onto 4 gives scale 0.5; destination 1 has its centre at 0.75,
                // which is 0.25 from source 0 and 0.75 from source 1, giving weights 0.75 and
                // 0.25.
                f32 distance = fabsf((f32)s + 0.5f - centre);
                weight = distance < 1.0f ? 1.0f - distance : 0.0f;
            }
            w[count++] = weight;
            total += weight;
        }
        if (total <= 0.0f) {
            // The nearest pixel alone, where the tent caught none.
            i32 nearest = (i32)centre < from ? (i32)centre : from - 1;
            first = nearest;
            count = 1;
            w[0] = 1.0f;
            total = 1.0f;
        }
        // With weights adding up to 1, a cell of one flat colour keeps that colour, up to its
        // edges.
        for (i32 k = 0; k < count; k++) w[k] /= total;
        taps[i] = Taps{first, count, i * most};
    }
    *taps_out = taps;
    *weights_out = weights;
    return true;
}

// The bounds are tested before the cast, since a float outside the u8 range has no defined
// conversion; adding 0.5 rounds to nearest, so 127.5 gives 128.
static u8 to_byte(f32 v) {
    if (v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return (u8)(v + 0.5f);
}

// Resamples one cell: rows across into `across` (premultiplied floats, four per
// pixel), then down into the destination cell.
static void scale_cell(const Bitmap *source, i32 sx, i32 sy, i32 cell_height, Bitmap *out, i32 dx, i32 dy,
                       i32 to_width, const Taps *x_taps, const f32 *x_weights, const Taps *y_taps,
                       const f32 *y_weights, i32 to_height, f32 *across) {
    for (i32 y = 0; y < cell_height; y++) {
        const u32 *row = source->pixels + (i64)(sy + y) * source->width + sx;
        f32 *line = across + (i64)y * to_width * 4;
        for (i32 x = 0; x < to_width; x++) {
            const Taps &t = x_taps[x];
            f32 sum[4] = {0, 0, 0, 0};
            for (i32 k = 0; k < t.count; k++) {
                u32 p = row[t.first + k];
                f32 w = x_weights[t.offset + k];
                // Colours are weighted by alpha as well, so the colour stored in a fully
                // transparent pixel adds nothing to its neighbours.
                f32 alpha = (f32)(p >> 24) * w;
                sum[0] += (f32)(p & 0xFF) * alpha;
                sum[1] += (f32)((p >> 8) & 0xFF) * alpha;
                sum[2] += (f32)((p >> 16) & 0xFF) * alpha;
                sum[3] += alpha;
            }
            memcpy(line + x * 4, sum, sizeof(sum));
        }
    }
    for (i32 y = 0; y < to_height; y++) {
        const Taps &t = y_taps[y];
        u32 *row = out->pixels + (i64)(dy + y) * out->width + dx;
        for (i32 x = 0; x < to_width; x++) {
            f32 sum[4] = {0, 0, 0, 0};
            for (i32 k = 0; k < t.count; k++) {
                // The second pass reads whole rows of the first, so all cell_height lines must be
                // in `across` before it starts.
                const f32 *p = across + ((i64)(t.first + k) * to_width + x) * 4;
                f32 w = y_weights[t.offset + k];
                for (i32 c = 0; c < 4; c++) sum[c] += p[c] * w;
            }
            u32 pixel = 0;
            // Opaque 255 blended half and half with a transparent pixel sums to 32512.5 with alpha
            // 127.5; dividing gives back 255, at alpha 128. A zero alpha sum cannot be divided by
            // and leaves the pixel 0.
            if (sum[3] > 0.0f) {
                f32 un = 1.0f / sum[3];
                pixel = (u32)to_byte(sum[0] * un) | (u32)to_byte(sum[1] * un) << 8 |
                        (u32)to_byte(sum[2] * un) << 16 | (u32)to_byte(sum[3]) << 24;
            }
            row[x] = pixel;
        }
    }
}

// Fully transparent pixels set only the first bit and the scan goes on; a partly transparent one
// settles both.
static u8 scan_flags(const u32 *pixels, i64 count) {
    u8 flags = 0;
    for (i64 i = 0; i < count; i++) {
        u32 alpha = pixels[i] >> 24;
        if (alpha == 255) continue;
        flags |= BITMAP_HAS_TRANSPARENCY;
        if (alpha != 0) return flags | BITMAP_HAS_TRANSLUCENCY;
    }
    return flags;
}

bool scale_cells(const Bitmap *source, i32 cell_width, i32 cell_height, i32 columns, i32 rows, i32 to_width,
                 i32 to_height, Bitmap *out) {
    if (!source || !source->pixels || cell_width <= 0 || cell_height <= 0 || columns <= 0 || rows <= 0 ||
        to_width <= 0 || to_height <= 0)
        return false;
    // The grid may be smaller than source; columns and rows beyond it are ignored.
    if ((i64)cell_width * columns > source->width || (i64)cell_height * rows > source->height) return false;
    i64 width = (i64)to_width * columns, height = (i64)to_height * rows;
    // Both limits come to 1 << 28 bytes, 4 a pixel for the result and 16 for `across`, which fits
    // the u32 sizes and the i32 capacity below.
    if (width * height > SCALED_MAX_PIXELS || (i64)cell_height * to_width > SCALED_MAX_PIXELS / 4) return false;

    Taps *x_taps = nullptr, *y_taps = nullptr;
    f32 *x_weights = nullptr, *y_weights = nullptr;
    u32 *pixels = (u32 *)os_alloc((u32)(width * height * 4));
    f32 *across = (f32 *)os_alloc((u32)((i64)cell_height * to_width * 4 * sizeof(f32)));
    // All cells share one size, so the taps are made once per axis and `across` is reused from
    // cell to cell.
    bool ok = pixels && across && make_taps(cell_width, to_width, &x_taps, &x_weights) &&
              make_taps(cell_height, to_height, &y_taps, &y_weights);
    if (ok) {
        Bitmap made = {(i32)width, (i32)height, pixels, (i32)(width * height * 4), 0, nullptr};
        for (i32 r = 0; r < rows; r++)
            for (i32 c = 0; c < columns; c++)
                scale_cell(source, c * cell_width, r * cell_height, cell_height, &made, c * to_width,
                           r * to_height, to_width, x_taps, x_weights, y_taps, y_weights, to_height, across);
        // Flags and runs describe finished pixels, so they come after the last cell. A missing run
        // table is not a failure.
        made.flags = scan_flags(pixels, width * height);
        made.runs = made.flags ? make_pixel_runs(pixels, made.width, made.height) : nullptr;
        *out = made;
    } else {
        os_free(pixels);
    }
    // Working storage goes on both paths; on success only the pixels and runs live on, owned by
    // out.
    os_free(across);
    os_free(x_taps);
    os_free(x_weights);
    os_free(y_taps);
    os_free(y_weights);
    return ok;
}

void free_scaled_picture(Bitmap *picture) {
    os_free(picture->pixels);
    // One call is enough for the run table, as make_pixel_runs puts the record and its arrays in
    // one block.
    os_free((void *)picture->runs);
    *picture = Bitmap{};
}
