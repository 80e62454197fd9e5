// make_art: draws the game's four pictures (card atlas, felt tile, empty-slot
// marker, win panel) and writes them as PNG files under one output folder,
// the window icon (a card, at the usual icon sizes) as one ICO file, and the
// text layer's glyph pictures (tools/make_glyphs.cpp).
// With --desktop it writes the icon as the desktops want it instead: the
// Windows program's icon resource and the PNG files of the hicolor theme.
// With --card-width W it writes the card atlas alone, with cards W pixels wide
// (and as tall as the card's proportions make them).
// Everything is drawn by this code and the card drawing it shares with the
// game (gfx/card_art.cpp); the only inputs are two DejaVu fonts, and the
// output is the same bytes on every run.

// Some stb releases warn about their own unused helpers and loose comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gfx/card_art.h"
#include "make_glyphs.h"

// ---------------------------------------------------------------------------
// Canvases and fonts: the card drawing's own (gfx/card_art.h).

// The fonts' bytes, which stb_truetype reads in place, and the fonts on them.
struct Fonts {
    std::vector<unsigned char> text_data, symbol_data;
    ArtFonts art;
};

static bool read_font(std::vector<unsigned char> *data, const char *path) {
    FILE *file = fopen(path, "rb");
    if (file) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data->insert(data->end(), chunk, chunk + got);
        fclose(file);
    }
    if (data->empty()) fprintf(stderr, "make_art: cannot read font %s\n", path);
    return !data->empty();
}

static bool load_fonts(Fonts *fonts, const std::string &text_path, const std::string &symbol_path) {
    if (!read_font(&fonts->text_data, text_path.c_str()) || !read_font(&fonts->symbol_data, symbol_path.c_str()))
        return false;
    int missing = 0;
    switch (art_fonts_from_bytes(&fonts->art, fonts->text_data.data(), fonts->symbol_data.data(), &missing)) {
    case ART_FONTS_OK: return true;
    case ART_FONTS_BAD_TEXT: fprintf(stderr, "make_art: cannot read font %s\n", text_path.c_str()); break;
    case ART_FONTS_BAD_SYMBOLS: fprintf(stderr, "make_art: cannot read font %s\n", symbol_path.c_str()); break;
    default: fprintf(stderr, "make_art: font %s has no glyph U+%04X\n", symbol_path.c_str(), missing); break;
    }
    return false;
}

// A finished picture: straight 8-bit RGBA, rows top-down.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
};

static ArtCanvas make_canvas(int width, int height) {
    ArtCanvas canvas;
    if (!art_make_canvas(&canvas, width, height)) {
        fprintf(stderr, "make_art: out of memory\n");
        exit(1);
    }
    return canvas;
}

// The canvas's pixels as a picture; the canvas is freed.
static Picture finish(ArtCanvas *canvas) {
    Picture picture{canvas->width, canvas->height, std::vector<uint8_t>((size_t)canvas->width * canvas->height * 4)};
    art_canvas_bytes(canvas, picture.rgba.data(), (long)canvas->width * 4);
    art_free_canvas(canvas);
    return picture;
}

static bool write_png(const Picture &picture, const std::string &path) {
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4)) {
        fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The card atlas with cards of the given size.
static Picture draw_card_atlas(const Fonts &fonts, int card_width, int card_height) {
    Picture atlas{card_width * ART_ATLAS_COLUMNS, card_height * ART_ATLAS_ROWS, {}};
    atlas.rgba.resize((size_t)atlas.width * atlas.height * 4);
    if (!art_draw_card_atlas(&fonts.art, card_width, card_height, atlas.rgba.data())) {
        fprintf(stderr, "make_art: out of memory\n");
        exit(1);
    }
    return atlas;
}

// ---------------------------------------------------------------------------
// The felt tile: dark green with soft blotches and short fibres, all of them
// wrapping around the edges so that copies side by side show no seam.

const int TILE_SIZE = 128;

// A fixed integer hash: the noise is the same on every run.
static uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [-1, 1].
static float hash_signed(uint32_t x, uint32_t y, uint32_t seed) {
    return (hash3(x, y, seed) >> 8) / (float)(1u << 23) - 1.0f;
}

// Smooth value noise whose lattice of cells repeats across the tile.
static float tiled_value_noise(float x, float y, int cells, uint32_t seed) {
    float cell = (float)TILE_SIZE / cells;
    float gx = x / cell, gy = y / cell;
    int ix = (int)floorf(gx), iy = (int)floorf(gy);
    float fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    auto corner = [&](int dx, int dy) {
        return hash_signed((uint32_t)((ix + dx) % cells), (uint32_t)((iy + dy) % cells), seed);
    };
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

static int wrap(int v) {
    return ((v % TILE_SIZE) + TILE_SIZE) % TILE_SIZE;
}

// Adds strength at a point, spread bilinearly over the four pixels around it.
static void splat(std::vector<float> *field, float x, float y, float strength) {
    int ix = (int)floorf(x), iy = (int)floorf(y);
    float fx = x - ix, fy = y - iy;
    (*field)[wrap(iy) * TILE_SIZE + wrap(ix)] += strength * (1 - fx) * (1 - fy);
    (*field)[wrap(iy) * TILE_SIZE + wrap(ix + 1)] += strength * fx * (1 - fy);
    (*field)[wrap(iy + 1) * TILE_SIZE + wrap(ix)] += strength * (1 - fx) * fy;
    (*field)[wrap(iy + 1) * TILE_SIZE + wrap(ix + 1)] += strength * fx * fy;
}

static Picture draw_felt_tile() {
    const uint32_t seed = 0x7a51u;
    std::vector<float> fibres((size_t)TILE_SIZE * TILE_SIZE, 0.0f);
    const int fibre_count = 420;
    for (int k = 0; k < fibre_count; k++) {
        float x = (hash3(k, 1, seed) % (TILE_SIZE * 16)) / 16.0f;
        float y = (hash3(k, 2, seed) % (TILE_SIZE * 16)) / 16.0f;
        float angle = (hash3(k, 3, seed) % 3600) * (3.14159265f / 1800.0f);
        float length = 3.0f + (hash3(k, 4, seed) % 70) / 10.0f;
        float strength = 0.010f * hash_signed(k, 5, seed);
        for (float t = 0.0f; t <= length; t += 0.5f)
            splat(&fibres, x + cosf(angle) * t, y + sinf(angle) * t, strength);
    }
    ArtCanvas tile = make_canvas(TILE_SIZE, TILE_SIZE);
    const ArtColour felt = art_rgb(22, 86, 48);
    for (int y = 0; y < TILE_SIZE; y++)
        for (int x = 0; x < TILE_SIZE; x++) {
            float shade = 1.0f + 0.03f * tiled_value_noise(x + 0.5f, y + 0.5f, 4, seed + 1) +
                          0.035f * tiled_value_noise(x + 0.5f, y + 0.5f, 8, seed + 2) +
                          0.03f * tiled_value_noise(x + 0.5f, y + 0.5f, 32, seed + 3) +
                          0.03f * hash_signed(x, y, seed + 4);
            float lift = fibres[y * TILE_SIZE + x];
            ArtColour c{art_clamp01(felt.r * shade + lift), art_clamp01(felt.g * shade + lift * 1.3f),
                     art_clamp01(felt.b * shade + lift), 1.0f};
            art_blend_pixel(&tile, x, y, c, 1.0f);
        }
    return finish(&tile);
}

// ---------------------------------------------------------------------------
// The empty-slot marker and the win panel.

static Picture draw_slot_marker() {
    ArtCanvas marker = make_canvas(ART_CARD_WIDTH, ART_CARD_HEIGHT);
    ArtBox edge{1.5f, 1.5f, ART_CARD_WIDTH - 1.5f, ART_CARD_HEIGHT - 1.5f, 6.0f};
    art_stroke_box(&marker, edge, 2.0f, art_rgb(235, 245, 235, 110));
    return finish(&marker);
}

static Picture draw_win_panel(const Fonts &fonts) {
    const int width = 420, height = 200;
    const stbtt_fontinfo &text = fonts.art.text;
    ArtCanvas panel = make_canvas(width, height);
    ArtBox frame{0.0f, 0.0f, (float)width, (float)height, 18.0f};
    art_fill_box(&panel, frame, art_rgb(10, 22, 16, 235));
    art_stroke_box(&panel, art_inset(frame, 5.0f), 2.0f, art_rgb(214, 182, 92, 220));
    art_draw_text_centred(&panel, text, "You won", art_scale_for_cap_height(text, 46.0f), width * 0.5f, 102.0f,
                          art_rgb(246, 216, 120));
    art_draw_text_centred(&panel, text, "Press R for a new deal", art_scale_for_cap_height(text, 15.0f),
                          width * 0.5f, 150.0f, art_rgb(214, 222, 216));
    return finish(&panel);
}

// ---------------------------------------------------------------------------
// The window icon: one card, the ace of spades, standing in a square.

// The window's icon beside the program; the Windows program's resource, whose
// largest size is written as PNG, as Windows does; the hicolor theme's sizes.
const std::vector<int> ICON_SIZES = {16, 24, 32, 48, 64, 128};
const std::vector<int> PROGRAM_ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 256};
const std::vector<int> THEME_ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

static Picture draw_icon(const Fonts &fonts, int size) {
    ArtCanvas icon = make_canvas(size, size);
    float height = size * 0.94f, width = height * ART_CARD_WIDTH / ART_CARD_HEIGHT;
    float left = (size - width) * 0.5f, top = (size - height) * 0.5f;
    float border = size < 48 ? 1.0f : size / 48.0f;
    ArtBox card{left, top, left + width, top + height, height * 6.0f / ART_CARD_HEIGHT};
    art_fill_box(&icon, card, art_rgb(48, 48, 56));
    art_fill_box(&icon, art_inset(card, border), art_rgb(255, 255, 255));
    art_draw_symbol(&icon, fonts.art.symbols, ART_SPADE_SYMBOL, height * 0.5f, size * 0.5f, size * 0.5f,
                    art_rgb(22, 22, 30), false);
    return finish(&icon);
}

static void put_u16(std::vector<uint8_t> *out, unsigned value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

static void put_u32(std::vector<uint8_t> *out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back((uint8_t)(value >> shift));
}

static void put_png_bytes(void *context, void *data, int size) {
    std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
    out->insert(out->end(), (uint8_t *)data, (uint8_t *)data + size);
}

// One ICO file holding every size: the icon directory, then per image either
// a PNG file (sizes of 256 and more) or, uncompressed, a bitmap header, the
// BGRA rows bottom-up and the 1-bit mask (set where the icon is fully
// transparent).
static bool write_icon(const Fonts &fonts, const std::vector<int> &sizes, const std::string &path) {
    const int count = (int)sizes.size();
    std::vector<uint8_t> images, file;
    put_u16(&file, 0);
    put_u16(&file, 1); // an icon, not a cursor
    put_u16(&file, (unsigned)count);
    uint32_t offset = 6 + 16 * count;
    for (int size : sizes) {
        std::vector<uint8_t> rgba = draw_icon(fonts, size).rgba;
        std::vector<uint8_t> image;
        if (size >= 256) {
            stbi_write_png_to_func(put_png_bytes, &image, size, size, 4, rgba.data(), size * 4);
        } else {
            size_t mask_row = (size_t)((size + 31) / 32 * 4);
            put_u32(&image, 40);
            put_u32(&image, (uint32_t)size);
            put_u32(&image, (uint32_t)size * 2); // the colour rows and the mask rows
            put_u16(&image, 1);
            put_u16(&image, 32);
            for (int i = 0; i < 6; i++) put_u32(&image, 0);
            std::vector<uint8_t> mask(mask_row * size, 0);
            for (int y = size - 1; y >= 0; y--) {
                for (int x = 0; x < size; x++) {
                    const uint8_t *p = &rgba[((size_t)y * size + x) * 4];
                    image.insert(image.end(), {p[2], p[1], p[0], p[3]});
                    if (p[3] == 0) mask[(size_t)(size - 1 - y) * mask_row + x / 8] |= (uint8_t)(0x80 >> (x % 8));
                }
            }
            image.insert(image.end(), mask.begin(), mask.end());
        }

        file.push_back((uint8_t)(size >= 256 ? 0 : size));
        file.push_back((uint8_t)(size >= 256 ? 0 : size));
        file.push_back(0); // no palette
        file.push_back(0);
        put_u16(&file, 1);
        put_u16(&file, 32);
        put_u32(&file, (uint32_t)image.size());
        put_u32(&file, offset);
        offset += (uint32_t)image.size();
        images.insert(images.end(), image.begin(), image.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    FILE *out = fopen(path.c_str(), "wb");
    bool ok = out && fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out && fclose(out) != 0) ok = false;
    if (!ok) fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------------------

static bool make_folder(const std::string &path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        fprintf(stderr, "make_art: cannot create folder %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

static bool write_picture(const Picture &picture, const std::string &out_dir, const char *folder,
                          const char *file) {
    std::string dir = out_dir + "/" + folder;
    return make_folder(dir) && write_png(picture, dir + "/" + file);
}

// The icon for the desktops: the Windows program's resource and the hicolor
// theme's pictures, hicolor/<size>x<size>/apps/tarvish-solitaire.png.
static bool write_desktop_icons(const Fonts &fonts, const std::string &out_dir) {
    bool ok = make_folder(out_dir) && write_icon(fonts, PROGRAM_ICON_SIZES, out_dir + "/tarvish_solitaire.ico");
    for (int size : THEME_ICON_SIZES) {
        std::string folder = "hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        ok = ok && write_picture(draw_icon(fonts, size), out_dir, folder.c_str(), "tarvish-solitaire.png");
    }
    return ok;
}

// The card height that keeps the atlas's proportions at a card width.
static int card_height_for(int card_width) {
    return (int)lround((double)card_width * ART_CARD_HEIGHT / ART_CARD_WIDTH);
}

int main(int argc, char **argv) {
    bool desktop = argc > 1 && std::string(argv[1]) == "--desktop";
    int card_width = 0;
    if (desktop) {
        argc -= 1;
        argv += 1;
    } else if (argc > 2 && std::string(argv[1]) == "--card-width") {
        char *end = nullptr;
        long width = strtol(argv[2], &end, 10);
        if (*argv[2] == 0 || *end != 0 || width < 1 || width > 1024) {
            fprintf(stderr, "make_art: the card width is a number of pixels from 1 to 1024\n");
            return 2;
        }
        card_width = (int)width;
        argc -= 2;
        argv += 2;
    }
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_art [--desktop | --card-width W] OUTPUT_DIR [FONT_DIR]\n");
        return 2;
    }
    // The fonts' folder on Debian unless another is named.
    std::string font_dir = argc == 3 ? argv[2] : "/usr/share/fonts/truetype/dejavu";
    std::string text_font_path = font_dir + "/DejaVuSans-Bold.ttf";
    std::string symbol_font_path = font_dir + "/DejaVuSans.ttf";
    Fonts fonts;
    if (!load_fonts(&fonts, text_font_path, symbol_font_path)) return 1;

    std::string out_dir = argv[1];
    if (desktop) return write_desktop_icons(fonts, out_dir) ? 0 : 1;
    if (card_width)
        return write_picture(draw_card_atlas(fonts, card_width, card_height_for(card_width)), out_dir, "cards",
                             "magic_pre2.png")
                   ? 0
                   : 1;
    bool ok = write_picture(draw_card_atlas(fonts, ART_CARD_WIDTH, ART_CARD_HEIGHT), out_dir, "cards",
                            "magic_pre2.png") &&
              write_picture(draw_felt_tile(), out_dir, "background", "tile.png") &&
              write_picture(draw_slot_marker(), out_dir, "slot", "magic.png") &&
              write_picture(draw_win_panel(fonts), out_dir, "win", "darkness.png") &&
              make_folder(out_dir + "/icon") && write_icon(fonts, ICON_SIZES, out_dir + "/icon/tarvish.ico") &&
              write_glyph_pictures(symbol_font_path, out_dir);
    return ok ? 0 : 1;
}
