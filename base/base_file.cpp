// The parts of file access that are the same on every system: the last-error
// record, releasing file contents and the size of a contents block.
#include "base/base_file.h"

#include "base/base_memory.h"

#include <string.h>

LastError last_error;

u64 file_contents_block_size(u64 size) { return size + ((size + 1) % 64) + 1; }

void os_free_file_contents(Str *contents) {
    if (contents->data) os_free(contents->data);
    contents->len = 0;
    contents->data = nullptr;
}

Str os_get_last_error_text() {
    if (last_error.code == 0) return Str{};
    return Str{(i64)strlen(last_error.text), last_error.text};
}
