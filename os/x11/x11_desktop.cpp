// What a desktop reads off a window to group, end and show it: its class
// (WM_CLASS), process and machine (_NET_WM_PID, WM_CLIENT_MACHINE, which let a
// window manager end a program that stops answering _NET_WM_PING), and its
// icon (_NET_WM_ICON) from the program's icon file.
#include "os/x11/x11_private.h"

#include "base/base_file.h"
#include "base/base_memory.h"
#include "base/base_str.h"

#include <X11/Xatom.h>
#include <string.h>
#include <unistd.h>

// The icon the picture tool draws beside the program, every size in one file.
static const char X11_ICON_FILE[] = "icon/tarvish.ico";

// The ICO file's images must stay within what a window property can carry.
static const i32 X11_ICON_MAX_IMAGES = 32;
static const i32 X11_ICON_MAX_SIZE = 256;

static u32 x11_read_u16(const u8 *at) { return (u32)at[0] | (u32)at[1] << 8; }
static u32 x11_read_u32(const u8 *at) { return x11_read_u16(at) | x11_read_u16(at + 2) << 16; }

i32 x11_icon_from_ico(const u8 *bytes, i64 size, long *out, i32 capacity) {
    if (!bytes || size < 6 || x11_read_u16(bytes) != 0 || x11_read_u16(bytes + 2) != 1) return 0;
    i32 images = (i32)x11_read_u16(bytes + 4);
    if (images > X11_ICON_MAX_IMAGES || 6 + (i64)images * 16 > size) return 0;
    i32 written = 0;
    for (i32 i = 0; i < images; i++) {
        const u8 *entry = bytes + 6 + i * 16;
        i64 length = x11_read_u32(entry + 8), offset = x11_read_u32(entry + 12);
        if (offset + length > size || length < 40) continue;
        // Only uncompressed 32-bit images; a PNG image (or any other) is passed over.
        const u8 *header = bytes + offset;
        u32 header_size = x11_read_u32(header);
        i32 width = (i32)x11_read_u32(header + 4), height = (i32)x11_read_u32(header + 8) / 2;
        if (header_size < 40 || header_size > length || x11_read_u16(header + 14) != 32 ||
            x11_read_u32(header + 16) != 0 || width < 1 || height < 1 || width > X11_ICON_MAX_SIZE ||
            height > X11_ICON_MAX_SIZE) {
            continue;
        }
        i64 pixels = (i64)width * height;
        if (header_size + pixels * 4 > length || written + 2 + pixels > capacity) continue;
        // BGRA rows bottom-up become 0xAARRGGBB rows top-down.
        const u8 *rows = header + header_size;
        out[written++] = width;
        out[written++] = height;
        for (i32 y = height - 1; y >= 0; y--) {
            for (i32 x = 0; x < width; x++) out[written++] = (long)x11_read_u32(rows + ((i64)y * width + x) * 4);
        }
    }
    return written;
}

// The icon property's items, read from the file once per process; none when
// the file is missing or holds no image we can show.
static void x11_load_icon() {
    if (x11.icon_loaded) return;
    x11.icon_loaded = true;
    Str path = program_file_path(STR_LIT(X11_ICON_FILE));
    Str contents = path.data ? os_read_entire_file(path) : Str{};
    os_free_str(&path);
    if (!contents.data) return;
    // Each image gives at most one item per four bytes of the file, plus its
    // two sizes, and no more than the largest image allowed.
    i64 capacity = contents.len / 4 + 2 * X11_ICON_MAX_IMAGES;
    i64 most = (i64)X11_ICON_MAX_IMAGES * (2 + X11_ICON_MAX_SIZE * X11_ICON_MAX_SIZE);
    if (capacity > most) capacity = most;
    x11.icon = (long *)os_alloc((u32)(capacity * (i64)sizeof(long)));
    if (x11.icon) x11.icon_items = x11_icon_from_ico((const u8 *)contents.data, contents.len, x11.icon, (i32)capacity);
    os_free_file_contents(&contents);
}

// Instance name: the program file's name; class: the same with a capital
// first letter, as desktops expect.
static void x11_set_class(X11Window id) {
    Str name = os_get_program_file_name();
    if (!name.data || name.len == 0) name = STR_LIT("program");
    Str class_name = str_copy(name.data, name.len);
    if (!class_name.data) return;
    if (class_name.data[0] >= 'a' && class_name.data[0] <= 'z') class_name.data[0] -= 'a' - 'A';
    XClassHint hint = {name.data, class_name.data};
    XSetClassHint(x11.display, id, &hint);
    os_free_str(&class_name);
}

void x11_set_desktop_properties(X11Window id) {
    x11_set_class(id);

    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0]) {
        char *names[1] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(x11.display, id, &machine);
            XFree(machine.value);
        }
    }
    long pid = (long)getpid();
    XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)&pid, 1);

    x11_load_icon();
    if (x11.icon_items > 0) {
        XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char *)x11.icon, x11.icon_items);
    }
}
