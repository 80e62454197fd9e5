// Files dropped on a window through the XDND protocol (version 5): the
// text/uri-list of file URIs becomes one EVENT_FILES_DROPPED.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"

#include <X11/Xatom.h>
#include <string.h>

// Takes a drag from another program through to an event for the window under it. Enter, position,
// leave and drop messages move the one session in x11.drop along, and the drop itself only
// requests the data from the source. When the selection answer comes in, the URI list is decoded
// inside the received buffer, the paths go out as an event, and the source is told the result. The
// session must therefore survive from the enter message until that answer.
static i32 x11_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the file URI in text[start, end) to a path written from text[start]
// on, NUL-terminated. False for other URIs, and for an encoded NUL byte, which
// would cut the path list.
static bool x11_decode_file_uri(char *text, i64 start, i64 end) {
    static const char scheme[] = "file:";
    const i64 scheme_length = (i64)sizeof(scheme) - 1;
    if (end - start < scheme_length || memcmp(text + start, scheme, scheme_length) != 0) {
        return false;
    }
    i64 at = start + scheme_length;
    if (end - at >= 2 && text[at] == '/' && text[at + 1] == '/') {
        at += 2;
        while (at < end && text[at] != '/') at++; // the host: empty, localhost or ours
    }
    if (at >= end || text[at] != '/') return false;
    i64 out = start;
    while (at < end) {
        char c = text[at++];
        // An escape needs two hex digits before end: "%41" gives 4 * 16 + 1 = 65, 'A'. A '%'
        // without them is kept as an ordinary character.
        if (c == '%' && end - at >= 2 && x11_hex_digit(text[at]) >= 0 &&
            x11_hex_digit(text[at + 1]) >= 0) {
            c = (char)(x11_hex_digit(text[at]) * 16 + x11_hex_digit(text[at + 1]));
            at += 2;
            if (c == 0) return false;
        }
        text[out++] = c;
    }
    text[out] = 0; // out < end: the scheme alone is longer than what it leaves behind
    return true;
}

// The paths point into text, so text must outlive them. URIs that fail to decode are skipped
// without taking a slot.
i32 x11_decode_uri_list(char *text, i64 length, char **paths, i32 max_paths) {
    i32 count = 0;
    i64 at = 0;
    while (at < length && count < max_paths) {
        i64 start = at;
        while (at < length && text[at] != '\n') at++;
        // Steps over the newline as well. On a last line without one, end is length and at becomes
        // length + 1, which ends the loop.
        i64 end = at++;
        if (end > start && text[end - 1] == '\r') end--;
        if (end == start || text[start] == '#') continue; // blank line or comment
        if (x11_decode_file_uri(text, start, end)) paths[count++] = text + start;
    }
    return count;
}

static void x11_send_drop_status(Window *window, bool accept) {
    // Answers each position message; the zero rectangle names no area in which the source could
    // stop sending them. The caller flushes.
    X11Window source = x11.drop.source;
    // The message is addressed to the source; our window travels in data.l[0].
    x11_send_client_message(source, source, x11.atoms[ATOM_XDND_STATUS], NoEventMask,
                            (long)x11_window_id(window), accept ? 1 : 0, 0, 0,
                            accept ? (long)x11.atoms[ATOM_XDND_ACTION_COPY] : None);
}

// The source is passed in because x11_handle_drop_selection has already cleared the session by the
// time it calls this.
static void x11_finish_drop(X11Window source, Window *window, bool accepted) {
    x11_send_client_message(source, source, x11.atoms[ATOM_XDND_FINISHED],
                            NoEventMask, (long)x11_window_id(window), accepted ? 1 : 0,
                            accepted ? (long)x11.atoms[ATOM_XDND_ACTION_COPY] : None, 0, 0);
    XFlush(x11.display);
}

// Whether the source offers a URI list: in the message itself, or in its
// XdndTypeList when it offers more than three types.
static bool x11_drop_offers_uri_list(XClientMessageEvent *enter) {
    Atom wanted = x11.atoms[ATOM_TEXT_URI_LIST];
    if (enter->data.l[1] & 1) {
        long types[64];
        // A failed read gives a count of 0, which counts as no URI list.
        i32 count = x11_read_longs((X11Window)enter->data.l[0], x11.atoms[ATOM_XDND_TYPE_LIST],
                                   types, 64);
        for (i32 i = 0; i < count; i++) {
            if ((Atom)types[i] == wanted) return true;
        }
        return false;
    }
    return (Atom)enter->data.l[2] == wanted || (Atom)enter->data.l[3] == wanted ||
           (Atom)enter->data.l[4] == wanted;
}

void x11_handle_drop_message(Window *window, XClientMessageEvent *message) {
    Atom type = message->message_type;
    X11Window source = (X11Window)message->data.l[0];
    X11DropSession *drop = &x11.drop;
    if (type == x11.atoms[ATOM_XDND_ENTER]) {
        *drop = X11DropSession{};
        drop->source = source;
        drop->target = window;
        drop->version = (int)((unsigned long)message->data.l[1] >> 24);
        drop->has_uri_list = x11_drop_offers_uri_list(message);
        return;
    }
    // After a leave or a finished drop the session's source is 0, so late messages from the old
    // source stop here.
    if (source != drop->source || window != drop->target) return;
    if (type == x11.atoms[ATOM_XDND_POSITION]) {
        // x and y share one item: 0x012C00C8 is x 300, y 200. The i16 casts keep coordinates left
        // of or above the root origin negative.
        drop->root_x = (i16)((unsigned long)message->data.l[2] >> 16);
        drop->root_y = (i16)(message->data.l[2] & 0xffff);
        x11_send_drop_status(window, drop->has_uri_list);
        XFlush(x11.display);
    } else if (type == x11.atoms[ATOM_XDND_LEAVE]) {
        *drop = X11DropSession{};
    } else if (type == x11.atoms[ATOM_XDND_DROP]) {
        if (!drop->has_uri_list) {
            x11_finish_drop(source, window, false);
            *drop = X11DropSession{};
            return;
        }
        // Version 0 sources send no timestamp with the drop.
        Time time = drop->version >= 1 ? (Time)message->data.l[2] : CurrentTime;
        XConvertSelection(x11.display, x11.atoms[ATOM_XDND_SELECTION],
                          x11.atoms[ATOM_TEXT_URI_LIST], x11.atoms[ATOM_DROP_PROPERTY],
                          x11_window_id(window), time);
        XFlush(x11.display);
    }
}

void x11_handle_drop_selection(Window *window, XSelectionEvent *selection) {
    // Copied before the reset, since the source and position are still needed below; with the
    // session cleared, a repeated answer is ignored.
    X11DropSession drop = x11.drop;
    if (!drop.source || drop.target != window ||
        selection->selection != x11.atoms[ATOM_XDND_SELECTION]) {
        return;
    }
    x11.drop = X11DropSession{};
    i32 count = 0;
    Atom type;
    int format;
    unsigned long length = 0, remaining;
    unsigned char *data = nullptr;
    // A source that could not convert the data answers with property None, which skips to the
    // refusal at the end. The read length counts 4-byte units, and True deletes the property once
    // it is read to its end.
    if (selection->property == x11.atoms[ATOM_DROP_PROPERTY] &&
        XGetWindowProperty(x11.display, x11_window_id(window), selection->property, 0, 1 << 24,
                           True, AnyPropertyType, &type, &format, &length, &remaining,
                           &data) == Success &&
        data && format == 8) {
        // One slot for each newline plus one for an unterminated last line, so the decoder cannot
        // run out of slots.
        i32 max_paths = 1;
        for (unsigned long i = 0; i < length; i++) max_paths += data[i] == '\n';
        char **paths = (char **)os_alloc((u32)max_paths * (u32)sizeof(char *));
        count = x11_decode_uri_list((char *)data, (i64)length, paths, max_paths);
        if (count > 0) {
            Event *event = event_begin(window, EVENT_FILES_DROPPED);
            // Root position to client position: a drop at root x 300 on a client area starting at
            // 100 gives 200.
            event->files_dropped.x = drop.root_x - window->client_x;
            event->files_dropped.y = drop.root_y - window->client_y;
            event->files_dropped.paths = drop_buffer_fill(paths, count);
            event->files_dropped.path_count = count;
            event_deliver();
        }
        // The entries point into data, so both buffers are kept until the event has been
        // delivered.
        os_free(paths);
    }
    if (data) XFree(data);
    // Sent on failure too, so that the source is not left waiting for an end to the drag.
    x11_finish_drop(drop.source, window, count > 0);
}
