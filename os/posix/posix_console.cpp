// The console on a POSIX terminal: colours and cursor moves as the terminal's
// control sequences, its width, single keys read in raw mode, and the
// terminal window's position and size through the window requests that
// xterm-like terminals answer.
#include "os/os_console.h"

#include "base/base_str.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// How long a terminal gets to answer a window request, and how long the
// bytes after an Escape may take to be part of one key's sequence.
static const int WINDOW_ANSWER_MS = 200;
static const int KEY_SEQUENCE_MS = 30;

static bool posix_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// Control text goes through stdio so that it stays in order with printf output.
static bool posix_write_control(const char *text) {
    if (fputs(text, stdout) < 0) return false;
    return fflush(stdout) == 0;
}

bool os_set_console_attribute(u16 attribute) {
    if (!posix_stdout_is_terminal()) return false;
    // The terminal numbers its colours red 1, green 2, blue 4; its bright ones
    // start at 90. The usual grey is the terminal's own text colour, and the
    // console's black background the terminal's own background.
    static const u8 TERMINAL_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    u16 foreground = attribute & 0x0F, background = (attribute >> 4) & 0x0F;
    char control[32];
    int len = snprintf(control, sizeof control, "\x1b[0");
    if (foreground != (CONSOLE_RED | CONSOLE_GREEN | CONSOLE_BLUE)) {
        int base = foreground & CONSOLE_INTENSITY ? 90 : 30;
        len += snprintf(control + len, sizeof control - len, ";%d", base + TERMINAL_COLOR[foreground & 7]);
    }
    if (background != 0) {
        int base = background & CONSOLE_INTENSITY ? 100 : 40;
        len += snprintf(control + len, sizeof control - len, ";%d", base + TERMINAL_COLOR[background & 7]);
    }
    snprintf(control + len, sizeof control - len, "m");
    return posix_write_control(control);
}

void os_move_console_cursor(int dx, int dy) {
    if (!posix_stdout_is_terminal()) return;
    // The terminal stops the cursor at its edges, the first column included.
    char control[48] = {};
    int len = 0;
    if (dx != 0) len += snprintf(control, sizeof control, "\x1b[%d%c", dx < 0 ? -dx : dx, dx < 0 ? 'D' : 'C');
    if (dy != 0) snprintf(control + len, sizeof control - len, "\x1b[%d%c", dy < 0 ? -dy : dy, dy < 0 ? 'A' : 'B');
    if (control[0]) posix_write_control(control);
}

int os_get_console_width() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return -1;
    return size.ws_col;
}

// --- raw input ----------------------------------------------------------------------
// Standard input without line editing, echo or signal keys, so that each key
// press arrives as it is typed; the previous settings are kept to restore.
static bool posix_enter_raw_mode(termios *saved) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, saved) != 0) return false;
    termios raw = *saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

static void posix_leave_raw_mode(const termios *saved) { tcsetattr(STDIN_FILENO, TCSANOW, saved); }

// One byte of standard input, waiting at most timeout_ms (-1: without limit);
// -1 when none came.
static int posix_read_byte(int timeout_ms) {
    for (;;) {
        pollfd wait = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&wait, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        unsigned char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 1 ? byte : -1;
    }
}

// The character of a key whose first byte was lead, with its following bytes
// read: the low byte of its UTF-16 unit, 0 for keys that send a sequence.
static i16 posix_key_character(int lead, const termios *saved) {
    if (lead == 0x1B) {
        // Escape alone is the Escape key; followed at once by more bytes it
        // starts the sequence of a key without a character (arrows, F keys).
        if (posix_read_byte(KEY_SEQUENCE_MS) < 0) return 0x1B;
        while (posix_read_byte(KEY_SEQUENCE_MS) >= 0) {
        }
        return 0;
    }
    if (lead == saved->c_cc[VERASE]) return 8; // the Backspace key, whatever the terminal sends for it
    char bytes[5] = {(char)lead};
    int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (int i = 1; i < expected; i += 1) {
        int next = posix_read_byte(KEY_SEQUENCE_MS);
        if (next < 0) break;
        bytes[i] = (char)next;
    }
    u16 units[3] = {};
    utf8_to_utf16(bytes, units, 2);
    return (i16)(i8)(units[0] & 0xFF);
}

i16 os_read_console_key() {
    termios saved;
    if (!posix_enter_raw_mode(&saved)) return 0;
    int lead = posix_read_byte(-1);
    i16 character = lead < 0 ? 0 : posix_key_character(lead, &saved);
    posix_leave_raw_mode(&saved);

    // The terminal's signal keys still do what they do at a prompt, after the
    // terminal is back as it was.
    if (lead >= 0 && (saved.c_lflag & ISIG)) {
        struct SignalKey {
            int control;
            int signal_number;
        };
        static const SignalKey SIGNAL_KEYS[] = {{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}};
        for (const SignalKey &key : SIGNAL_KEYS) {
            if (saved.c_cc[key.control] != _POSIX_VDISABLE && lead == saved.c_cc[key.control]) {
                raise(key.signal_number);
                return 0;
            }
        }
    }
    return character;
}

// --- the terminal's window ----------------------------------------------------------------
// Reads an answer "ESC [ kind ; a ; b t" to a window request; false when the
// terminal gave none in time.
static bool posix_read_window_answer(int kind, int *a, int *b) {
    char answer[48];
    int len = 0;
    for (;;) {
        int byte = posix_read_byte(WINDOW_ANSWER_MS);
        if (byte < 0) return false;
        if (len == 0 && byte != 0x1B) continue; // typed ahead: not part of the answer
        if (len + 1 < (int)sizeof answer) answer[len++] = (char)byte;
        if (byte == 't') break;
    }
    answer[len] = 0;
    int got_kind = 0;
    return sscanf(answer, "\x1b[%d;%d;%dt", &got_kind, a, b) == 3 && got_kind == kind;
}

// The window's position (request 13, answered as 3;x;y) and size in pixels
// (request 14, answered as 4;height;width); the zero rectangle when the
// terminal does not answer both.
Rect os_get_console_rect() {
    Rect rect = {};
    if (!posix_stdout_is_terminal()) return rect;
    termios saved;
    if (!posix_enter_raw_mode(&saved)) return rect;
    int x = 0, y = 0, height = 0, width = 0;
    bool answered = posix_write_control("\x1b[13t") && posix_read_window_answer(3, &x, &y) &&
                    posix_write_control("\x1b[14t") && posix_read_window_answer(4, &height, &width);
    posix_leave_raw_mode(&saved);
    if (answered) rect = Rect{x, y, width, height};
    return rect;
}

bool os_move_console(int x, int y) {
    Rect rect = os_get_console_rect();
    if (rect.w == 0 && rect.h == 0) return false;
    char control[48];
    snprintf(control, sizeof control, "\x1b[3;%d;%dt", x, y);
    return posix_write_control(control);
}

bool os_set_console_height(int height) {
    Rect rect = os_get_console_rect();
    if (rect.w == 0 && rect.h == 0) return false;
    char control[48];
    snprintf(control, sizeof control, "\x1b[4;%d;%dt", height, rect.w);
    return posix_write_control(control);
}

// The bell: terminals mark their window as wanting attention when it rings
// while the window is in the background.
bool os_flash_console() {
    if (!posix_stdout_is_terminal()) return false;
    return posix_write_control("\a");
}
