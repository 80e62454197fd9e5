// Win32 cursors: the table of the system's shared cursors, and showing a kind.
#include "os/os.h"

#include "base/base_memory.h"

#include <windows.h>

struct Win32CursorId {
    CursorKind kind;
    const wchar_t *id;
};

static const Win32CursorId win32_cursor_ids[] = {
    {CURSOR_ARROW, IDC_ARROW},
    {CURSOR_HAND, IDC_HAND},
    {CURSOR_WAIT, IDC_WAIT},
    {CURSOR_IBEAM, IDC_IBEAM},
    {CURSOR_CROSS, IDC_CROSS},
    {CURSOR_NO, IDC_NO},
    {CURSOR_HELP, IDC_HELP},
    {CURSOR_SIZE_ALL, IDC_SIZEALL},
    {CURSOR_SIZE_WE, IDC_SIZEWE},
    {CURSOR_SIZE_NS, IDC_SIZENS},
    {CURSOR_SIZE_NWSE, IDC_SIZENWSE},
    {CURSOR_SIZE_NESW, IDC_SIZENESW},
};

// One slot per kind; empty slots hide the cursor.
static HCURSOR *win32_cursors;

// NOTE: the table is built once per process, as on every backend. The
// system's shared cursors are the same handles each time they are loaded,
// so a fresh table per window would only leak the table.
void os_load_cursors() {
    if (win32_cursors) return;
    win32_cursors = (HCURSOR *)os_alloc_zeroed(CURSOR_TABLE_SIZE * sizeof(HCURSOR));
    if (!win32_cursors) return;
    for (const Win32CursorId &entry : win32_cursor_ids) {
        win32_cursors[entry.kind] = LoadCursorW(nullptr, entry.id);
    }
}

void os_set_cursor(u32 kind) {
    os_load_cursors();
    kind &= 0xff;
    if (!win32_cursors || kind >= CURSOR_TABLE_SIZE) return;
    SetCursor(win32_cursors[kind]);
}
