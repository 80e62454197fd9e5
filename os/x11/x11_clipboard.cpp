// The clipboard on X11: the CLIPBOARD selection. Reading converts it through
// the selection's owner (UTF8_STRING or STRING for text; image/png, image/bmp
// or a file of text/uri-list for pictures), waiting a bounded time for each
// answer and following INCR transfers. Writing takes ownership; the pump then
// answers other programs' requests for as long as we own it, in pieces
// (INCR) when the data is large. What we still own when the program exits
// outlives it: the desktop's clipboard manager copies it, or, without one, a
// child process keeps serving it until another program takes the clipboard.
#include "os/os_clipboard.h"

#include "base/base_file.h"
#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/x11/x11_private.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// How long one answer of the owner (or one piece of an INCR transfer) may take.
static const u64 X11_CLIPBOARD_TIMEOUT_US = 2000000;
// Data above this size goes to a requestor in pieces of this size.
static const i64 X11_CLIPBOARD_PIECE = 256 * 1024;

static u64 x11_clipboard_now_us() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000000 + (u64)now.tv_nsec / 1000;
}

// The unmapped window that owns our selection and receives the answers.
static X11Window x11_clipboard_window() {
    if (!x11.clipboard.window) {
        XSetWindowAttributes attributes = {};
        attributes.event_mask = PropertyChangeMask;
        x11.clipboard.window = XCreateWindow(x11.display, x11.root, -10, -10, 1, 1, 0, 0, InputOnly,
                                             CopyFromParent, CWEventMask, &attributes);
    }
    return x11.clipboard.window;
}

static void x11_clipboard_forget_data() {
    os_free(x11.clipboard.bytes);
    x11.clipboard.bytes = nullptr;
    x11.clipboard.size = 0;
}

// --- serving requests while we own the selection -----------------------------------

static Atom x11_atom(X11AtomId id) {
    return x11.atoms[id];
}

// Latin-1 of UTF-8 text, characters outside it as '?'; `size` receives the length.
static char *x11_latin1_of_utf8(const char *text, i64 length, i64 *size) {
    char *latin1 = (char *)os_alloc((u32)length + 1);
    if (!latin1) return nullptr;
    i64 out = 0;
    for (i64 i = 0; i < length;) {
        u8 lead = (u8)text[i];
        i32 extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra == 1 && i + 1 < length && lead <= 0xC3) {
            latin1[out++] = (char)(((lead & 0x1F) << 6) | ((u8)text[i + 1] & 0x3F));
        } else {
            latin1[out++] = lead < 0x80 ? (char)lead : '?';
        }
        i += 1 + extra;
    }
    latin1[out] = 0;
    *size = out;
    return latin1;
}

static X11ClipboardTransfer *x11_free_transfer_slot() {
    for (X11ClipboardTransfer &transfer : x11.clipboard.transfers) {
        if (!transfer.bytes) return &transfer;
    }
    return nullptr;
}

// Writes the data to the requestor's property, or starts an INCR transfer
// that the requestor's property deletions then drive. Takes the bytes.
static bool x11_clipboard_deliver(X11Window requestor, Atom property, Atom type, char *bytes,
                                  i64 size) {
    if (size <= X11_CLIPBOARD_PIECE) {
        XChangeProperty(x11.display, requestor, property, type, 8, PropModeReplace,
                        (unsigned char *)bytes, (int)size);
        os_free(bytes);
        return true;
    }
    X11ClipboardTransfer *transfer = x11_free_transfer_slot();
    if (!transfer) {
        os_free(bytes);
        return false;
    }
    *transfer = X11ClipboardTransfer{requestor, property, type, bytes, size, 0};
    XSelectInput(x11.display, requestor, PropertyChangeMask);
    long announced = (long)size;
    XChangeProperty(x11.display, requestor, property, x11_atom(ATOM_INCR), 32, PropModeReplace,
                    (unsigned char *)&announced, 1);
    return true;
}

// The next piece of an INCR transfer, once the requestor has taken the last
// one; a piece of no bytes ends it.
static void x11_clipboard_continue_transfer(X11ClipboardTransfer *transfer) {
    i64 left = transfer->size - transfer->offset;
    i64 piece = left < X11_CLIPBOARD_PIECE ? left : X11_CLIPBOARD_PIECE;
    XChangeProperty(x11.display, transfer->requestor, transfer->property, transfer->type, 8,
                    PropModeReplace, (unsigned char *)transfer->bytes + transfer->offset, (int)piece);
    transfer->offset += piece;
    if (piece == 0) {
        XSelectInput(x11.display, transfer->requestor, NoEventMask);
        os_free(transfer->bytes);
        *transfer = X11ClipboardTransfer{};
    }
}

// The targets we offer for what we hold; returns their count (at most 5).
static int x11_clipboard_targets(Atom *targets) {
    int count = 0;
    targets[count++] = x11_atom(ATOM_TARGETS);
    targets[count++] = x11_atom(ATOM_TIMESTAMP);
    if (x11.clipboard.is_picture) {
        targets[count++] = x11_atom(ATOM_IMAGE_PNG);
    } else {
        targets[count++] = x11_atom(ATOM_UTF8_STRING);
        targets[count++] = XA_STRING;
        targets[count++] = x11_atom(ATOM_TEXT);
    }
    return count;
}

// What we hold in the form the target asks for; false for targets we do not offer.
static bool x11_clipboard_answer(Atom target, X11Window requestor, Atom property) {
    X11Clipboard &clipboard = x11.clipboard;
    if (target == x11_atom(ATOM_TARGETS)) {
        Atom targets[5];
        int count = x11_clipboard_targets(targets);
        XChangeProperty(x11.display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        (unsigned char *)targets, count);
        return true;
    }
    if (target == x11_atom(ATOM_TIMESTAMP)) {
        long time = (long)clipboard.owned_since;
        XChangeProperty(x11.display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        (unsigned char *)&time, 1);
        return true;
    }
    Atom type = None;
    char *bytes = nullptr;
    i64 size = clipboard.size;
    if (clipboard.is_picture && target == x11_atom(ATOM_IMAGE_PNG)) {
        type = target;
    } else if (!clipboard.is_picture &&
               (target == x11_atom(ATOM_UTF8_STRING) || target == x11_atom(ATOM_TEXT))) {
        type = x11_atom(ATOM_UTF8_STRING);
    } else if (!clipboard.is_picture && target == XA_STRING) {
        type = XA_STRING;
        bytes = x11_latin1_of_utf8(clipboard.bytes, clipboard.size, &size);
        if (!bytes) return false;
    } else {
        return false;
    }
    if (!bytes) {
        bytes = (char *)os_alloc((u32)size + 1);
        if (!bytes) return false;
        memcpy(bytes, clipboard.bytes, (size_t)size);
    }
    return x11_clipboard_deliver(requestor, property, type, bytes, size);
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each is
// answered in its own property, and a pair that cannot be answered is given
// back with None as its property.
static bool x11_clipboard_answer_multiple(X11Window requestor, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *items = nullptr;
    if (XGetWindowProperty(x11.display, requestor, property, 0, 0x1FFFFFFF, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &items) != Success ||
        format != 32 || count % 2 != 0) {
        if (items) XFree(items);
        return false;
    }
    long *pairs = (long *)items;
    for (unsigned long i = 0; i < count; i += 2) {
        Atom target = (Atom)pairs[i];
        if (target == x11_atom(ATOM_MULTIPLE) || !x11_clipboard_answer(target, requestor, (Atom)pairs[i + 1])) {
            pairs[i + 1] = None;
        }
    }
    XChangeProperty(x11.display, requestor, property, x11_atom(ATOM_ATOM_PAIR), 32, PropModeReplace, items,
                    (int)count);
    XFree(items);
    return true;
}

static void x11_clipboard_serve(XSelectionRequestEvent *request) {
    // Clients from before the conventions name no property: the target is used.
    Atom property = request->property != None ? request->property : request->target;
    bool ours = request->selection == x11_atom(ATOM_CLIPBOARD) && x11.clipboard.bytes;
    bool answered = ours && (request->target == x11_atom(ATOM_MULTIPLE) && request->property != None
                                 ? x11_clipboard_answer_multiple(request->requestor, property)
                                 : x11_clipboard_answer(request->target, request->requestor, property));
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = answered ? property : None;
    reply.xselection.time = request->time;
    XSendEvent(x11.display, request->requestor, False, NoEventMask, &reply);
    XFlush(x11.display);
}

bool x11_handle_clipboard_event(XEvent *event) {
    X11Clipboard &clipboard = x11.clipboard;
    if (event->type == PropertyNotify && event->xproperty.state == PropertyDelete) {
        for (X11ClipboardTransfer &transfer : clipboard.transfers) {
            if (transfer.bytes && transfer.requestor == event->xproperty.window &&
                transfer.property == event->xproperty.atom) {
                x11_clipboard_continue_transfer(&transfer);
                XFlush(x11.display);
                return true;
            }
        }
    }
    if (!clipboard.window || event->xany.window != clipboard.window) return false;
    if (event->type == SelectionRequest) x11_clipboard_serve(&event->xselectionrequest);
    // A loss reported late, after we took the selection again, is no loss.
    if (event->type == SelectionClear && event->xselectionclear.selection == x11_atom(ATOM_CLIPBOARD) &&
        XGetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD)) != clipboard.window) {
        x11_clipboard_forget_data();
    }
    return true;
}

// --- waiting for answers ---------------------------------------------------------------

struct X11AwaitedEvent {
    int type;
    Atom property; // for PropertyNotify: the property that got a new value
};

static Bool x11_is_clipboard_event(Display *, XEvent *event, XPointer arg) {
    const X11AwaitedEvent *awaited = (const X11AwaitedEvent *)arg;
    if (event->type == SelectionRequest && event->xselectionrequest.owner == x11.clipboard.window) {
        return True;
    }
    if (event->type == PropertyNotify && event->xproperty.state == PropertyDelete) {
        for (const X11ClipboardTransfer &transfer : x11.clipboard.transfers) {
            if (transfer.bytes && transfer.requestor == event->xproperty.window) return True;
        }
    }
    if (event->xany.window != x11.clipboard.window || event->type != awaited->type) return False;
    if (event->type == SelectionNotify) return True;
    return event->xproperty.atom == awaited->property && event->xproperty.state == PropertyNewValue;
}

// Waits for the awaited event of the clipboard window, serving the requests
// of others meanwhile; every other event stays queued for the pump.
static bool x11_clipboard_wait_for(X11AwaitedEvent awaited, XEvent *event, u64 timeout_us) {
    u64 deadline = x11_clipboard_now_us() + timeout_us;
    for (;;) {
        while (XCheckIfEvent(x11.display, event, x11_is_clipboard_event, (XPointer)&awaited)) {
            if (event->xany.window == x11.clipboard.window && event->type == awaited.type) return true;
            x11_handle_clipboard_event(event);
        }
        u64 now = x11_clipboard_now_us();
        if (now >= deadline) return false;
        pollfd connection = {ConnectionNumber(x11.display), POLLIN, 0};
        poll(&connection, 1, (int)((deadline - now) / 1000 + 1));
    }
}

static bool x11_clipboard_wait(X11AwaitedEvent awaited, XEvent *event) {
    return x11_clipboard_wait_for(awaited, event, X11_CLIPBOARD_TIMEOUT_US);
}

// A property of the clipboard window, read whole and deleted: its bytes (or,
// for 32-bit items, the items as longs) appended to `data`.
struct X11PropertyData {
    Atom type;
    int format;
    char *bytes;
    i64 size;
};

static bool x11_append_property(X11Window window, Atom property, X11PropertyData *data) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *items = nullptr;
    if (XGetWindowProperty(x11.display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType,
                           &type, &format, &count, &remaining, &items) != Success) {
        return false;
    }
    i64 item_size = format == 32 ? (i64)sizeof(long) : format == 16 ? 2 : 1;
    i64 added = (i64)count * item_size;
    bool done = true;
    if (data->size + added + 1 > UINT32_MAX) {
        done = false;
    } else if (type != None) {
        char *grown = (char *)os_realloc(data->bytes, (u32)(data->size + added + 1));
        if (grown) {
            if (added) memcpy(grown + data->size, items, (size_t)added);
            data->bytes = grown;
            data->size += added;
            data->bytes[data->size] = 0;
        } else {
            done = false;
        }
        data->type = type;
        data->format = format;
    }
    if (items) XFree(items);
    return done;
}

static void x11_free_property_data(X11PropertyData *data) {
    os_free(data->bytes);
    *data = X11PropertyData{};
}

static void x11_discard_property_notices(X11Window window) {
    XEvent stale;
    while (XCheckTypedWindowEvent(x11.display, window, PropertyNotify, &stale)) {}
}

// Asks the owner of CLIPBOARD for `target` and reads the answer, INCR
// transfers included. False when there is no owner, it refuses, or it does not
// answer in time.
static bool x11_convert_clipboard(Atom target, X11PropertyData *data) {
    *data = X11PropertyData{};
    X11Window window = x11_clipboard_window();
    Atom property = x11_atom(ATOM_CLIPBOARD_PROPERTY);
    XDeleteProperty(x11.display, window, property);
    x11_discard_property_notices(window);
    XConvertSelection(x11.display, x11_atom(ATOM_CLIPBOARD), target, property, window, CurrentTime);
    XEvent event;
    if (!x11_clipboard_wait(X11AwaitedEvent{SelectionNotify, None}, &event) ||
        event.xselection.property == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *peek = nullptr;
    XGetWindowProperty(x11.display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &remaining, &peek);
    if (peek) XFree(peek);
    if (type != x11_atom(ATOM_INCR)) return x11_append_property(window, property, data);

    // Deleting the announcement asks for the first piece; each piece read and
    // deleted asks for the next, and an empty one ends the transfer. The
    // notice of the announcement itself is still queued: it is no piece.
    x11_discard_property_notices(window);
    XDeleteProperty(x11.display, window, property);
    XFlush(x11.display);
    for (;;) {
        if (!x11_clipboard_wait(X11AwaitedEvent{PropertyNotify, property}, &event)) break;
        i64 before = data->size;
        if (!x11_append_property(window, property, data)) break;
        if (data->size == before) return true;
    }
    x11_free_property_data(data);
    return false;
}

// True when the selection is ours: then its data is at hand, without asking.
static bool x11_clipboard_is_ours() {
    return x11.clipboard.bytes &&
           XGetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD)) == x11.clipboard.window;
}

// --- the operations -----------------------------------------------------------------------

// UTF-8 of Latin-1 bytes, up to the first zero byte.
static Str x11_utf8_of_latin1(const char *bytes, i64 size) {
    char *text = (char *)os_alloc((u32)(size * 2 + 1));
    if (!text) return Str{};
    i64 out = 0;
    for (i64 i = 0; i < size && bytes[i]; i++) {
        u8 byte = (u8)bytes[i];
        if (byte < 0x80) {
            text[out++] = (char)byte;
        } else {
            text[out++] = (char)(0xC0 | (byte >> 6));
            text[out++] = (char)(0x80 | (byte & 0x3F));
        }
    }
    text[out] = 0;
    return Str{out, text};
}

Str os_get_clipboard_text() {
    if (!x11_display()) {
        printf(CLIPBOARD_OPEN_FAILED);
        return Str{};
    }
    if (x11_clipboard_is_ours()) {
        bool text = !x11.clipboard.is_picture && x11.clipboard.size > 0;
        return text ? str_copy(x11.clipboard.bytes, x11.clipboard.size) : Str{};
    }
    X11PropertyData data;
    Str text = {};
    bool converted = x11_convert_clipboard(x11_atom(ATOM_UTF8_STRING), &data) && data.format == 8;
    if (!converted) {
        x11_free_property_data(&data);
        converted = x11_convert_clipboard(XA_STRING, &data) && data.format == 8;
    }
    // NOTE: some owners answer every target with what they hold, under its
    // own type: only text types count, and Latin-1 is converted.
    if (converted && data.type == XA_STRING) {
        text = x11_utf8_of_latin1(data.bytes, data.size);
    } else if (converted && data.type == x11_atom(ATOM_UTF8_STRING)) {
        // The property's bytes end in a zero byte of ours.
        text = clipboard_text_of_utf8(data.bytes);
    }
    x11_free_property_data(&data);
    if (text.len == 0) os_free_str(&text);
    return text;
}

// --- outliving the program ---------------------------------------------------------------

// How long the clipboard manager may take to copy what we hold, in as many
// requests as it likes.
static const u64 X11_CLIPBOARD_MANAGER_TIMEOUT_US = 5000000;

// Asks the clipboard manager, if one runs, to copy what we hold (the
// freedesktop SAVE_TARGETS conversion, with no list: every target we offer),
// serving its requests until it answers; true when it took everything.
static bool x11_clipboard_save_with_manager() {
    if (XGetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD_MANAGER)) == None) return false;
    Atom property = x11_atom(ATOM_CLIPBOARD_PROPERTY);
    XDeleteProperty(x11.display, x11.clipboard.window, property);
    XConvertSelection(x11.display, x11_atom(ATOM_CLIPBOARD_MANAGER), x11_atom(ATOM_SAVE_TARGETS), property,
                      x11.clipboard.window, x11.clipboard.owned_since);
    XFlush(x11.display);
    XEvent event;
    return x11_clipboard_wait_for(X11AwaitedEvent{SelectionNotify, None}, &event, X11_CLIPBOARD_MANAGER_TIMEOUT_US) &&
           event.xselection.target == x11_atom(ATOM_SAVE_TARGETS) && event.xselection.property != None;
}

static bool x11_clipboard_transfers_running() {
    for (const X11ClipboardTransfer &transfer : x11.clipboard.transfers) {
        if (transfer.bytes) return true;
    }
    return false;
}

// The child that keeps the clipboard: on a connection and a window of its
// own, it takes the selection from its parent and serves it until another
// program takes it (and whatever transfer was running then has ended).
static void x11_clipboard_keeper_main(const char *display_name) {
    // Nothing of the parent's stays open: not its connection, whose requests
    // are the parent's, nor its output, which a reader may wait on to end.
    setsid();
    int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
    }
    closefrom(STDERR_FILENO + 1);
    Display *display = XOpenDisplay(display_name);
    if (!display) _exit(0);
    // A server that goes away ends the child, without the exit handlers it shares with the parent.
    XSetIOErrorHandler([](Display *) -> int { _exit(0); });
    // The atoms are the server's, the same on every connection; the parent's
    // transfers went with its connection.
    x11.display = display;
    x11.root = DefaultRootWindow(display);
    x11.clipboard.window = 0;
    for (X11ClipboardTransfer &transfer : x11.clipboard.transfers) transfer = X11ClipboardTransfer{};
    X11Window window = x11_clipboard_window();
    XSetSelectionOwner(display, x11_atom(ATOM_CLIPBOARD), window, CurrentTime);
    if (XGetSelectionOwner(display, x11_atom(ATOM_CLIPBOARD)) != window) _exit(0);
    while (x11.clipboard.bytes || x11_clipboard_transfers_running()) {
        XEvent event;
        XNextEvent(display, &event);
        x11_handle_clipboard_event(&event);
    }
    _exit(0);
}

// Without a manager the clipboard goes to a child process, as the desktop's
// clipboard tools keep theirs once their caller has gone: the data stays
// where it is, with nothing to run but serving it. Returns once the child
// owns the selection, or after the time allowed.
static void x11_clipboard_keep_in_child() {
    char display_name[256];
    snprintf(display_name, sizeof display_name, "%s", DisplayString(x11.display));
    XFlush(x11.display);
    pid_t child = fork();
    if (child == 0) x11_clipboard_keeper_main(display_name);
    if (child < 0) return;
    u64 deadline = x11_clipboard_now_us() + X11_CLIPBOARD_TIMEOUT_US;
    while (x11_clipboard_now_us() < deadline &&
           XGetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD)) == x11.clipboard.window) {
        usleep(1000);
    }
}

// At exit: what we still own goes to the manager, or to a keeping child.
static void x11_clipboard_hand_over() {
    if (!x11.display || !x11_clipboard_is_ours()) return;
    if (!x11_clipboard_save_with_manager()) x11_clipboard_keep_in_child();
}

// The clipboard takes `bytes` (a heap block of `size` bytes) as its data; false
// when the server would not make us the owner, the bytes then freed.
static bool x11_clipboard_take(char *bytes, i64 size, bool is_picture) {
    X11Window window = x11_clipboard_window();
    // The server's time for the ownership: the time of a property change.
    Atom property = x11_atom(ATOM_CLIPBOARD_PROPERTY);
    XChangeProperty(x11.display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    Time time = x11_clipboard_wait(X11AwaitedEvent{PropertyNotify, property}, &event)
                    ? event.xproperty.time
                    : CurrentTime;
    XSetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD), window, time);
    if (XGetSelectionOwner(x11.display, x11_atom(ATOM_CLIPBOARD)) != window) {
        os_free(bytes);
        return false;
    }
    x11_clipboard_forget_data();
    x11.clipboard.bytes = bytes;
    x11.clipboard.size = size;
    x11.clipboard.is_picture = is_picture;
    x11.clipboard.owned_since = time;
    static bool handed_over_at_exit = false;
    if (!handed_over_at_exit) handed_over_at_exit = atexit(x11_clipboard_hand_over) == 0;
    return true;
}

int os_set_clipboard_text(Str text) {
    if (!x11_display()) return CLIPBOARD_SET_NOT_TAKEN;
    // What others are offered as UTF8_STRING is well-formed, as it is on Win32.
    Str held = clipboard_text_of_utf8(text.data);
    if (!held.data && text.data && text.data[0]) return CLIPBOARD_SET_NO_FIRST_BLOCK;
    if (!held.data) {
        held.data = (char *)os_alloc(1);
        if (!held.data) return CLIPBOARD_SET_NO_FIRST_BLOCK;
        held.data[0] = 0;
    }
    return x11_clipboard_take(held.data, held.len, false) ? CLIPBOARD_SET_DONE : CLIPBOARD_SET_NOT_TAKEN;
}

// The atoms the owner offers, printed as "CLIP <number> = <name>".
static void x11_print_target(Atom atom) {
    char *name = XGetAtomName(x11.display, atom);
    printf("CLIP %i = %s\n", (int)atom, name ? name : "???");
    if (name) XFree(name);
}

static void x11_print_targets() {
    if (x11_clipboard_is_ours()) {
        Atom targets[5];
        int count = x11_clipboard_targets(targets);
        for (int i = 0; i < count; i++) x11_print_target(targets[i]);
        return;
    }
    X11PropertyData targets;
    if (x11_convert_clipboard(x11_atom(ATOM_TARGETS), &targets) && targets.format == 32) {
        const long *atoms = (const long *)targets.bytes;
        for (i64 i = 0; i < targets.size / (i64)sizeof(long); i++) x11_print_target((Atom)atoms[i]);
    }
    x11_free_property_data(&targets);
}

// The contents of the first local file a text/uri-list names.
static bool x11_read_listed_file(X11PropertyData *list, Str *out) {
    char *paths[1];
    if (x11_decode_uri_list(list->bytes, list->size, paths, 1) != 1) return false;
    Str contents = os_read_entire_file(Str{(i64)strlen(paths[0]), paths[0]});
    if (!contents.data) return false;
    // The file reader's block is ours to hand on; the caller frees it with os_free_str.
    *out = str_copy(contents.data, contents.len);
    os_free_file_contents(&contents);
    return out->data != nullptr;
}

int os_get_clipboard_picture(Str *out) {
    if (!x11_display()) {
        printf(CLIPBOARD_OPEN_FAILED);
        return 1;
    }
    x11_print_targets();
    if (x11_clipboard_is_ours()) {
        if (!x11.clipboard.is_picture) return 1;
        *out = str_copy(x11.clipboard.bytes, x11.clipboard.size);
        return out->data ? 0 : 1;
    }
    const Atom pictures[] = {x11_atom(ATOM_IMAGE_PNG), x11_atom(ATOM_IMAGE_BMP)};
    X11PropertyData data;
    for (Atom target : pictures) {
        if (x11_convert_clipboard(target, &data) && data.type == target && data.format == 8 &&
            data.size > 0) {
            *out = Str{data.size, data.bytes};
            return 0;
        }
        x11_free_property_data(&data);
    }
    Atom list = x11_atom(ATOM_TEXT_URI_LIST);
    bool taken = x11_convert_clipboard(list, &data) && data.type == list && data.format == 8 &&
                 x11_read_listed_file(&data, out);
    x11_free_property_data(&data);
    return taken ? 0 : 1;
}

void os_copy_window_to_clipboard(Window *window) {
    if (window && !(window->flags & WINDOW_OPEN)) return;
    if (!x11_display()) return;
    Str png = x11_png_of_window(window);
    if (png.data) x11_clipboard_take(png.data, png.len, true);
}
