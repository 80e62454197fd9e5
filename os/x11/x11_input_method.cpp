// Text input through an X input method: compose sequences, dead keys and
// scripts whose characters lie outside Latin-1 give their text. One input
// context per window; without an input method the pump falls back to the
// key's own symbol.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <X11/Xresource.h>
#include <locale.h>
#include <string.h>

void x11_open_input_method(Display *display) {
    // HACK: an input method works in the locale's character type, at every
    // event, and a program that never chose a locale runs in "C", whose
    // compose table knows nothing beyond Latin-1. So the character type
    // follows the environment, but only while an input method is open: without
    // one the text comes from the key symbols, as in the "C" locale.
    const char *current = setlocale(LC_CTYPE, nullptr);
    char previous[256] = "C";
    if (current && strlen(current) < sizeof(previous)) strcpy(previous, current);
    if (strcmp(previous, "C") == 0) setlocale(LC_CTYPE, "");
    if (XSupportsLocale() && XSetLocaleModifiers("")) {
        x11.input_method = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    if (!x11.input_method) {
        setlocale(LC_CTYPE, previous);
        return;
    }
    x11.input_contexts = XUniqueContext();
}

void x11_create_input_context(X11Window id, long event_mask) {
    if (!x11.input_method) return;
    XIC context = XCreateIC(x11.input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                            id, XNFocusWindow, id, nullptr);
    if (!context) return;
    // The input method may need events the window does not ask for yet.
    long wanted = 0;
    if (!XGetICValues(context, XNFilterEvents, &wanted, nullptr) && (wanted & ~event_mask)) {
        XSelectInput(x11.display, id, event_mask | wanted);
    }
    XSaveContext(x11.display, id, x11.input_contexts, (XPointer)context);
}

XIC x11_input_context(X11Window id) {
    XPointer context = nullptr;
    if (!x11.input_method || XFindContext(x11.display, id, x11.input_contexts, &context) != 0) return nullptr;
    return (XIC)context;
}

void x11_destroy_input_context(X11Window id) {
    XIC context = x11_input_context(id);
    if (!context) return;
    XDeleteContext(x11.display, id, x11.input_contexts);
    XDestroyIC(context);
}

void x11_focus_input_context(X11Window id, bool focused) {
    XIC context = x11_input_context(id);
    if (!context) return;
    if (focused) XSetICFocus(context);
    else XUnsetICFocus(context);
}

i32 x11_lookup_text(XIC context, XKeyEvent *key, u16 *units, i32 capacity) {
    // NOTE: the input method hands its characters back as a key of code 0
    // while it takes the event before; the compose method reads a key of code
    // 0 that another client sent as its own and follows an unset index.
    if (key->keycode == 0 && !x11.input_method_took_last) return 0;
    char buffer[256];
    char *text = buffer;
    Status status = 0;
    KeySym keysym = NoSymbol;
    int length = Xutf8LookupString(context, key, buffer, (int)sizeof(buffer) - 1, &keysym, &status);
    if (status == XBufferOverflow) {
        // A long commit of the input method: asked again with room for it.
        text = (char *)os_alloc((u32)length + 1);
        if (!text) return 0;
        length = Xutf8LookupString(context, key, text, length, &keysym, &status);
    }
    i32 count = 0;
    if ((status == XLookupChars || status == XLookupBoth) && length > 0) {
        text[length] = 0;
        count = utf8_to_utf16(text, units, capacity);
        if (count > capacity) count = capacity;
    }
    if (text != buffer) os_free(text);
    return count;
}
