// The glyph pictures of the game's text layer, drawn from a DejaVu font.
#pragma once

#include <string>

// Writes fonts/text_N.png under out_dir for every line height of
// gfx/text_glyphs.h; false, with a message, when the font or a file fails.
bool write_glyph_pictures(const std::string &font_path, const std::string &out_dir);
