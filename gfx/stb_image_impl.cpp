// The image decoder's implementation, built once, with its assertions
// reported to the log instead of stopping the program and the game's
// largest picture side as its own limit.
#include "app/log.h"
#include "gfx/picture.h"

// The expression goes in as an argument, not into the format, so a '%' in it
// cannot be taken for a conversion.
#define STBI_ASSERT(x)                                                                     \
    do {                                                                                   \
        if (!(x)) log_message("* STBI_ASSERT * [%s:%i] - (%s)\n", __func__, __LINE__, #x); \
    } while (0)
// A side above the game's limit is refused before the decoder allocates.
#define STBI_MAX_DIMENSIONS PICTURE_MAX_SIDE
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
