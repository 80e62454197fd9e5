// The keys beyond the original game's R and mouse: undo and redo, restart,
// the help and statistics panels, and the question before a new deal.
#pragma once

#include "base/base_types.h"

// What is shown over the board, if anything.
enum : u8 {
    OVERLAY_NONE = 0,
    OVERLAY_HELP = 1,
    OVERLAY_STATISTICS = 2,
    OVERLAY_NEW_DEAL_QUESTION = 3,
};

extern u8 open_overlay;

// The frame's new keys, before the board is drawn. False when a panel or the
// question took this frame's keys and clicks: the board then does not act on
// them (no R, no pick-up or drop).
bool play_commands_step();
// Whether a key record went down in this frame; repeats count when asked.
bool key_went_down(u16 key, bool repeats);
bool key_held(u16 key);
