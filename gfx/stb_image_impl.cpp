// The image decoder's implementation, built once, with its assertions
// reported to the log instead of stopping the program.
#include "app/log.h"

// The expression goes in as an argument, not into the format, so a '%' in it
// cannot be taken for a conversion.
#define STBI_ASSERT(x)                                                                     \
    do {                                                                                   \
        if (!(x)) log_message("* STBI_ASSERT * [%s:%i] - (%s)\n", __func__, __LINE__, #x); \
    } while (0)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
