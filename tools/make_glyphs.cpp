// Draws the text layer's glyph pictures: each glyph at its line height from
// stb_truetype's coverage, white with the coverage as alpha, in a cell whose
// first row tells the glyph's origin and advance (gfx/text_glyphs.h).
#include "make_glyphs.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#include "stb_truetype.h"
#pragma GCC diagnostic pop

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "../gfx/text_glyphs.h"

// Gathers the whole file in memory, since stbtt_InitFont keeps a pointer into data instead of
// copying it: data must outlive info and must not be resized afterwards. A file that cannot be
// opened leaves data empty and so ends in the same message as a malformed font.
static bool read_font(const std::string &path, std::vector<unsigned char> *data, stbtt_fontinfo *info) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data->insert(data->end(), chunk, chunk + got);
        fclose(file);
    }
    if (data->empty() || !stbtt_InitFont(info, data->data(), 0)) {
        fprintf(stderr, "make_art: cannot read font %s\n", path.c_str());
        return false;
    }
    return true;
}

// One size: the cells as straight RGBA bytes.
static bool write_glyph_picture(const stbtt_fontinfo &font, int line_height, const std::string &path) {
    // Font units times scale give pixels, with ascent to descent spanning line_height.
    float scale = stbtt_ScaleForPixelHeight(&font, (float)line_height);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    int baseline = (int)lroundf(ascent * scale);
    std::vector<int> advances(TEXT_GLYPH_COUNT);
    int widest = 0;
    for (int i = 0; i < TEXT_GLYPH_COUNT; i++) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, (int)text_glyph_codepoints[i], &advance, &bearing);
        advances[i] = (int)lroundf(advance * scale);
        // A zero advance would leave no run in the marker row, and the origin would be lost with
        // it.
        if (advances[i] < 1) advances[i] = 1;
        if (advances[i] > widest) widest = advances[i];
    }
    // Room on both sides for ink that reaches past the origin or the advance.
    int pad = line_height / 4 + 1;
    // The extra row holds the marker. With line height 20 and a widest advance of 18, pad is 6 and
    // the cell is 30 by 21.
    int cell_width = widest + 2 * pad, cell_height = line_height + 1;
    int rows = (TEXT_GLYPH_COUNT + TEXT_GLYPHS_PER_ROW - 1) / TEXT_GLYPHS_PER_ROW;
    int width = cell_width * TEXT_GLYPHS_PER_ROW, height = cell_height * rows;
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    // Does no bounds check, so callers must stay inside the picture. Zero alpha writes zero colour
    // too, matching the cleared background.
    auto put = [&](int x, int y, uint8_t alpha) {
        uint8_t *p = &pixels[((size_t)y * width + x) * 4];
        p[0] = p[1] = p[2] = alpha ? 255 : 0;
        p[3] = alpha;
    };
    for (int i = 0; i < TEXT_GLYPH_COUNT; i++) {
        int cell_x = (i % TEXT_GLYPHS_PER_ROW) * cell_width, cell_y = (i / TEXT_GLYPHS_PER_ROW) * cell_height;
        // The run starts at the glyph's origin and is as long as its advance; pad plus widest
        // keeps it inside the cell.
        for (int x = 0; x < advances[i]; x++) put(cell_x + pad + x, cell_y, 255);
        int codepoint = (int)text_glyph_codepoints[i];
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, codepoint, scale, scale, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        // Glyphs without ink, such as a space, keep their marker row and so still have an advance.
        if (w <= 0 || h <= 0) continue;
        std::vector<unsigned char> coverage((size_t)w * h);
        stbtt_MakeCodepointBitmap(&font, coverage.data(), w, h, w, scale, scale, codepoint);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // y0 is negative above the baseline: with baseline 15 and y0 -11, the ink starts
                // at row 4.
                int px = pad + x0 + x, py = baseline + y0 + y;
                // Ink outside the cell is dropped rather than drawn into a neighbour.
                if (px < 0 || px >= cell_width || py < 0 || py >= line_height) continue;
                // The added 1 skips the marker row, so ink never alters the recorded advance.
                put(cell_x + px, cell_y + 1 + py, coverage[(size_t)y * w + x]);
            }
        }
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4)) {
        fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Checks every glyph before writing anything, but a failure at a later size leaves the earlier
// pictures on disk.
bool write_glyph_pictures(const std::string &font_path, const std::string &out_dir) {
    std::vector<unsigned char> data;
    stbtt_fontinfo font;
    if (!read_font(font_path, &data, &font)) return false;
    for (int i = 0; i < TEXT_GLYPH_COUNT; i++) {
        // Index 0 is the font's missing-glyph shape, which would otherwise be drawn without any
        // error.
        if (!stbtt_FindGlyphIndex(&font, (int)text_glyph_codepoints[i])) {
            fprintf(stderr, "make_art: font %s has no glyph U+%04X\n", font_path.c_str(), text_glyph_codepoints[i]);
            return false;
        }
    }
    std::error_code error;
    // A folder that already exists sets no error, so repeated runs pass.
    std::filesystem::create_directories(out_dir + "/fonts", error);
    if (error) {
        fprintf(stderr, "make_art: cannot create folder %s/fonts: %s\n", out_dir.c_str(), error.message().c_str());
        return false;
    }
    for (int height : text_line_heights) {
        if (!write_glyph_picture(font, height, out_dir + "/fonts/text_" + std::to_string(height) + ".png"))
            return false;
    }
    return true;
}
