// End-to-end tests of the X11 backend's desktop services, each on its own
// Xvfb: the clipboard against a real clipboard client (xclip), synthetic input
// as a real window of ours receives it, window operations read back from the
// server, and the four window flags that are extended styles elsewhere.
#include <gtest/gtest.h>

#include "os/os_clipboard.h"
#include "os/os_input.h"
#include "os/x11/x11_private.h"
#include "base/base_memory.h"
#include "base/base_str.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/x11_layer_reset.h"
#include "tests/e2e/x11_pump.h"

// The X headers below use Xlib's Window type in their declarations. Reading them with the name
// replaced keeps them off the platform layer's struct Window. The #undef after them matters just
// as much: from there on Window is the layer's record and X11Window is an id on the server.
#define Window X11Window
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#undef Window

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What record_event has seen since the last clear. It grows only while the layer's messages are
// pumped, so a test drains, clears, acts and then pumps before it looks in here.
std::vector<Event> events;

// Stores a copy, so the recorded event does not depend on the pointer after the callback returns.
int record_event(Event *event) {
    events.push_back(*event);
    return 0;
}

// Runs a program with `input` on its standard input, pumping our events
// meanwhile so that requests to our clipboard are answered; returns what it
// printed. A program that forks to keep serving (xclip -i) counts as done
// when the process we started ends.
std::string run_pumping(const std::vector<std::string> &arguments, const std::string &input = "") {
    // Index 1 is the write end and index 0 the read end of each pipe: we keep to_child[1] and
    // from_child[0], the child keeps the other two. Later, -1 in to_child[1] marks an input that
    // is already closed.
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return "<no pipe>";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // A forked xclip outlives the display and would complain about it.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        // If the child kept a write end of its own standard input, it would wait forever for the
        // end of that input.
        close(to_child[1]);
        close(from_child[0]);
        // The array points into the strings of `arguments`, which live until the exec replaces the
        // process; execvp needs the null at the end.
        std::vector<char *> argv;
        for (const std::string &argument : arguments) argv.push_back((char *)argument.c_str());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit ends the forked copy without running the exit
        // handlers or the rest of the tests in it; the caller just sees a program that printed
        // nothing.
        _exit(127);
    }
    // The child's ends have to go here too: our own copy of from_child[1] would keep the output
    // from ever reaching its end.
    close(to_child[0]);
    close(from_child[1]);
    // Neither end may block. The child may be waiting for a clipboard answer that only
    // os_pump_messages below gives, and an input of a megabyte is more than a pipe takes at once;
    // a blocking read or write would leave both sides waiting for each other.
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    fcntl(from_child[0], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With nothing to send, the input is closed at once, so a program that reads it sees its end
    // instead of waiting.
    if (input.empty()) {
        close(to_child[1]);
        to_child[1] = -1;
    }
    std::string output;
    bool exited = false;
    // Counts idle milliseconds, not rounds: `waited` grows only after a sleep, so a long transfer
    // that keeps the pump busy does not use up the limit.
    for (int waited = 0; waited < 4 * PUMP_WAIT_MS;) {
        if (to_child[1] >= 0) {
            // A full pipe gives -1 here and `written` stays as it is, so the next round offers the
            // same bytes again. After a partial write the next round continues behind it.
            ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
            if (n > 0) written += (size_t)n;
            if (written == input.size()) {
                close(to_child[1]);
                to_child[1] = -1;
            }
        }
        char buffer[65536];
        ssize_t n;
        while ((n = read(from_child[0], buffer, sizeof(buffer))) > 0) output.append(buffer, (size_t)n);
        int status;
        // The end of the process is what counts, not the end of its output: a background copy that
        // inherited the pipe can hold it open for as long as it serves. Once the child is reaped,
        // the flag keeps waitpid from asking for it again.
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        // The output may still be in the pipe after the program has ended.
        if (exited && n <= 0) break;
        if (!os_pump_messages()) {
            usleep(1000);
            waited++;
        }
    }
    // Out of time: the program is killed and reaped so that none is left behind, and the caller
    // gets whatever was printed until then.
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (to_child[1] >= 0) close(to_child[1]);
    close(from_child[0]);
    return output;
}

// Reads the clipboard in one format as another program would. When we are the owner, xclip's
// request is answered by the pumping inside run_pumping, so a plain system() call would hang here.
std::string xclip_out(const char *target) {
    return run_pumping({"xclip", "-selection", "clipboard", "-o", "-t", target});
}

// Asks the server rather than our own state, so it also sees other programs take or lose the
// clipboard. The result is None when nobody owns it.
X11Window clipboard_owner() {
    return XGetSelectionOwner(x11.display, XInternAtom(x11.display, "CLIPBOARD", False));
}

// xclip takes the clipboard from its background copy, after the program we
// started has ended: the data is offered once the owner has changed.
void xclip_in(const char *target, const std::string &data) {
    // Taken before xclip runs, because the change of owner is the only sign that its background
    // copy is ready. The check for None below keeps a clipboard that was merely given up from
    // counting as the new owner.
    X11Window before = clipboard_owner();
    run_pumping({"xclip", "-selection", "clipboard", "-i", "-t", target}, data);
    EXPECT_TRUE(pump_until([&] { return clipboard_owner() != before && clipboard_owner() != None; }));
}

// Copies by length, so zero bytes inside the text survive into the comparison; a null pointer
// becomes an empty string.
std::string str_text(Str text) {
    return text.data ? std::string(text.data, (size_t)text.len) : std::string();
}

// Text of `size` bytes mixing ASCII with two-, three- and four-byte characters.
std::string long_text(size_t size) {
    // The four pieces are 5, 6, 4 and 5 bytes long and are added whole, so no character is cut and
    // the result may exceed `size` slightly. For 1 << 20 that is 52428 rounds of 20 bytes, then
    // all four pieces once more, since the first three reach only 1048575: 1048580 bytes.
    const char *pieces[] = {"line ", "\xc3\xa9t\xc3\xa9 ", "\xe2\x82\xac ", "\xf0\x9f\x98\x80\n"};
    std::string text;
    for (size_t i = 0; text.size() < size; i++) text += pieces[i % 4];
    return text;
}

// Base of the tests that need a display. Each test calls start itself, because some need a window
// manager and others need its absence, and opens its windows through open, so that TearDown knows
// every record it has to hand to x11_reset_layer.
struct ServicesTest : testing::Test {
    VirtualDisplay virtual_display = {};
    std::vector<Window *> opened; // records to free once the test is over

    // The order matters: start_virtual_display sets DISPLAY, and only then may x11_display
    // connect, or the layer would end up on some other server.
    void start(bool window_manager) {
        ASSERT_TRUE(start_virtual_display(&virtual_display, 1024, 768, window_manager, false));
        events.clear();
        os_set_event_callback(record_event);
        ASSERT_NE(nullptr, x11_display());
    }

    void TearDown() override {
        // The layer is reset while its server still runs. Stopping the server first would break
        // the connection under it, and Xlib treats a lost connection as fatal.
        x11_reset_layer(&opened);
        stop_virtual_display(&virtual_display);
    }

    // Uses EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // callers check for null themselves. The record stays in `opened` even if the test destroys
    // the window, so its fields can still be read until TearDown.
    Window *open(i32 width, i32 height, u32 flags = 0) {
        Window *window = os_open_window(width, height, STR_LIT("Services"), flags);
        EXPECT_NE(nullptr, window);
        if (window) opened.push_back(window);
        drain();
        return window;
    }

    // A window with the keyboard focus and every event up to then forgotten.
    Window *open_focused(i32 width, i32 height) {
        Window *window = open(width, height);
        if (!window) return nullptr;
        // The focus arrives some time after the window is shown, and synthetic keys go to
        // whichever window has it. Callers run with the window manager, which is what hands the
        // focus to a new window.
        EXPECT_TRUE(pump_until([&] {
            X11Window focus;
            int revert;
            XGetInputFocus(x11.display, &focus, &revert);
            return focus == x11_window_id(window);
        }));
        drain();
        events.clear();
        return window;
    }
};

// --- clipboard ----------------------------------------------------------------------------

TEST_F(ServicesTest, TextSetByUsIsReadByXclipByteForByte) {
    start(false);
    // The literal is split before "cole" because a hex escape takes every hex digit that follows
    // it, and c is one. The texts go from plain ASCII over two- and four-byte characters to one of
    // about a megabyte.
    const std::string texts[] = {"plain ASCII", "\xc3\xa9l\xc3\xa8ve \xc3\xa0 l'\xc3\xa9" "cole",
                                 "smile \xf0\x9f\x98\x80!", long_text(1 << 20)};
    for (const std::string &text : texts) {
        ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)text.size(), (char *)text.c_str()}));
        EXPECT_TRUE(xclip_out("UTF8_STRING") == text) << "text of " << text.size() << " bytes";
    }
    // The same text as Latin-1, and the targets offered.
    os_set_clipboard_text(STR_LIT("caf\xc3\xa9 \xe2\x82\xac"));
    // Latin-1 has a code for the accented letter (E9) but none for the euro sign, which becomes a
    // question mark. TEXT leaves the choice of encoding to the owner, and here it is UTF-8, so
    // nothing is lost.
    EXPECT_EQ("caf\xe9 ?", xclip_out("STRING"));
    EXPECT_EQ("caf\xc3\xa9 \xe2\x82\xac", xclip_out("TEXT"));
    EXPECT_EQ("TARGETS\nTIMESTAMP\nUTF8_STRING\nSTRING\nTEXT\n", xclip_out("TARGETS"));
    // A transfer in pieces is over once its last piece is taken.
    for (const X11ClipboardTransfer &transfer : x11.clipboard.transfers) EXPECT_EQ(nullptr, transfer.bytes);
}

TEST_F(ServicesTest, TextSetByXclipIsReadByUs) {
    start(false);
    const std::string texts[] = {"gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", long_text(1 << 20)};
    for (const std::string &text : texts) {
        xclip_in("UTF8_STRING", text);
        // Here xclip's background copy is the owner and our layer is the client that asks, the
        // reverse of the test above.
        Str got = os_get_clipboard_text();
        EXPECT_TRUE(str_text(got) == text) << "text of " << text.size() << " bytes, read " << got.len;
        ASSERT_NE(nullptr, got.data);
        EXPECT_EQ(0, got.data[got.len]);
        os_free_str(&got);
    }
    // A client that offers only Latin-1.
    xclip_in("STRING", "caf\xe9");
    Str latin1 = os_get_clipboard_text();
    EXPECT_EQ("caf\xc3\xa9", str_text(latin1));
    os_free_str(&latin1);
}

// Another program's bytes come back as well-formed UTF-8, as on Win32: the
// text ends at the first zero byte, and each maximal ill-formed sequence is
// one U+FFFD. Text we are given is offered to others the same way.
TEST_F(ServicesTest, ForeignTextIsWellFormedUtf8EndingAtItsFirstZero) {
    start(false);
    const std::string replacement = "\xef\xbf\xbd";
    // Each replacement stands for one maximal ill-formed sequence. E2 82 is the valid start of a
    // three-byte character and counts once. In ED A0 80 the A0 may not follow ED, so all three
    // bytes count singly. C0 begins no character, hence two for C0 AF, and F4 allows only 80 to 8F
    // next, hence four for F4 90 80 80. The case with zeros gives its length, 6, because a literal
    // alone would stop at the first zero.
    const struct {
        const char *what;
        std::string offered, read;
    } cases[] = {
        {"zeros", std::string("ab\0cd\0", 6), "ab"},
        {"a stray byte, a cut sequence, a surrogate", "a\xff" "b\xe2\x82" "c\xed\xa0\x80",
         "a" + replacement + "b" + replacement + "c" + replacement + replacement + replacement},
        {"an overlong slash", "\xc0\xaf/", replacement + replacement + "/"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"well-formed", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        xclip_in("UTF8_STRING", c.offered);
        Str got = os_get_clipboard_text();
        EXPECT_EQ(c.read, str_text(got));
        if (got.data) {
            EXPECT_EQ(0, got.data[got.len]);
        }
        os_free_str(&got);

        // The full size is passed, inner zeros included, so the cut at the first zero and the
        // replacements have to come from our side. run_pumping keeps zero bytes, so anything sent
        // after the cut would show in the comparison.
        ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)c.offered.size(), (char *)c.offered.data()}));
        EXPECT_EQ(c.read, xclip_out("UTF8_STRING")) << "offered by us";
    }
    // Nine bytes: four of text, the zero and "more". The Latin-1 path has to stop at the zero as
    // well.
    xclip_in("STRING", std::string("caf\xe9\0more", 9));
    Str latin1 = os_get_clipboard_text();
    EXPECT_EQ("caf\xc3\xa9", str_text(latin1));
    os_free_str(&latin1);
}

// The program whose clipboard outlives it: run again as a child with the text
// in its environment, it puts the text on the clipboard and ends as
// programs do, without giving anything back.
const char *const CLIPBOARD_PROGRAM_TEXT = "TARVISH_CLIPBOARD_PROGRAM_TEXT";

// It uses no fixture and so starts no server: DISPLAY, inherited from the test that runs it, leads
// it to that test's display. In an ordinary run the variable is unset and it is skipped.
TEST(ClipboardProgram, SetsTheTextAndEnds) {
    const char *text = getenv(CLIPBOARD_PROGRAM_TEXT);
    if (!text) GTEST_SKIP() << "runs as the program of ServicesTest.TextSetByAProgramOutlivesIt only";
    ASSERT_EQ(CLIPBOARD_SET_DONE, os_set_clipboard_text(Str{(i64)strlen(text), (char *)text}));
}

// Asking about a window that is gone raises an X error, which is the answer wanted here, so it is
// trapped rather than left to the error handler.
bool window_exists(X11Window window) {
    XWindowAttributes attributes;
    x11_trap_errors();
    XGetWindowAttributes(x11.display, window, &attributes);
    return x11_untrap_errors() == 0;
}

// What a program put on the clipboard is there after it has ended: without a
// clipboard manager a child of it keeps serving the text until another
// program takes the clipboard; with one (xfsettingsd, on a session bus of its
// own) the manager has copied it and serves it, also when that child would not have.
TEST_F(ServicesTest, TextSetByAProgramOutlivesIt) {
    start(false);
    // By convention a clipboard manager owns this selection while it runs, so an owner appearing
    // is the sign that it is ready to be handed the text.
    Atom manager_selection = XInternAtom(x11.display, "CLIPBOARD_MANAGER", False);
    // The round without a manager comes first, so its checks have been made even when the second
    // round skips for lack of the programs. Each round uses its own text, so one left over from
    // the first cannot pass in the second.
    for (bool with_manager : {false, true}) {
        SCOPED_TRACE(with_manager ? "with a clipboard manager" : "without one");
        pid_t manager = -1;
        if (with_manager) {
            if (system("command -v xfsettingsd dbus-run-session >/dev/null 2>&1") != 0) {
                GTEST_SKIP() << "xfsettingsd (xfce4-settings) or dbus-run-session is missing";
            }
            manager = fork();
            if (manager == 0) {
                // A process group of its own, so that the bus and the settings store go with it.
                setpgid(0, 0);
                // The global open has to be named with ::, because inside this class open is the
                // fixture's window helper.
                int quiet = ::open("/dev/null", O_WRONLY);
                dup2(quiet, 1);
                dup2(quiet, 2);
                setenv("NO_AT_BRIDGE", "1", 1);
                execlp("dbus-run-session", "dbus-run-session", "--", "xfsettingsd", "--no-daemon",
                       "--disable-wm-check", (char *)nullptr);
                _exit(127);
            }
            // Set by both parent and child, since either may run first; this way the group exists
            // before the kill further down names it.
            setpgid(manager, manager);
            ASSERT_TRUE(pump_until([&] { return XGetSelectionOwner(x11.display, manager_selection) != None; }))
                << "the manager did not start";
        }
        std::string text = std::string("outlived ") + (with_manager ? "in the manager" : "in a child") + " \xc3\xa9";
        setenv(CLIPBOARD_PROGRAM_TEXT, text.c_str(), 1);
        // /proc/self/exe is this test program, looked up in the forked child, and the filter picks
        // the one test that sets the text. run_pumping returns when that program ends, even though
        // a child it left may go on serving the clipboard.
        run_pumping({"/proc/self/exe", "--gtest_filter=ClipboardProgram.SetsTheTextAndEnds"});
        unsetenv(CLIPBOARD_PROGRAM_TEXT);
        EXPECT_EQ(text, xclip_out("UTF8_STRING"));

        X11Window keeper = clipboard_owner();
        if (with_manager) {
            // The manager alone holds the text: without it the text is gone.
            kill(-manager, SIGTERM);
            waitpid(manager, nullptr, 0);
            // The server drops a selection when its owner's connection closes. Had a child of the
            // program been holding the text as well, an owner would remain.
            EXPECT_TRUE(pump_until([&] { return clipboard_owner() == None; }));
            // With no owner xclip prints nothing on its output; its complaint goes to the error
            // stream, which run_pumping discards.
            EXPECT_EQ("", xclip_out("UTF8_STRING"));
        } else {
            // The child goes once another program has taken the clipboard.
            xclip_in("UTF8_STRING", "taken");
            EXPECT_TRUE(pump_until([&] { return !window_exists(keeper); })) << "the keeping child stays";
        }
    }
}

TEST_F(ServicesTest, OwnershipPassesBetweenUsAndXclip) {
    start(false);
    os_set_clipboard_text(STR_LIT("ours"));
    Str ours = os_get_clipboard_text();
    EXPECT_EQ("ours", str_text(ours));
    os_free_str(&ours);
    xclip_in("UTF8_STRING", "theirs");
    // Losing the selection lets the held text go.
    ASSERT_TRUE(pump_until([] { return x11.clipboard.bytes == nullptr; }));
    Str theirs = os_get_clipboard_text();
    EXPECT_EQ("theirs", str_text(theirs));
    os_free_str(&theirs);
}

TEST_F(ServicesTest, EmptyClipboardGivesNothingQuietly) {
    start(false);
    testing::internal::CaptureStdout();
    Str text = os_get_clipboard_text();
    // Taken before the checks, so that their failure messages are not swallowed by the capture.
    // Each capture has to be ended before the next one starts.
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, text.len);
    EXPECT_EQ(nullptr, text.data);
    EXPECT_EQ("", printed);
    Str untouched = STR_LIT("untouched");
    testing::internal::CaptureStdout();
    // 1 means no picture, and the caller's value must stay as it was; hence the text put there
    // beforehand.
    EXPECT_EQ(1, os_get_clipboard_picture(&untouched));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("untouched", str_text(untouched));
}

// A real PNG file, drawn by ImageMagick.
std::string png_file() {
    return run_pumping({"convert", "-size", "7x5", "xc:#336699", "png:-"});
}

TEST_F(ServicesTest, PictureOfferedByXclipComesBackByteForByte) {
    start(false);
    std::string png = png_file();
    // Also catches a missing ImageMagick: run_pumping then returns an empty string, and the test
    // stops here instead of offering nothing to xclip.
    ASSERT_EQ(std::string("\x89PNG", 4), png.substr(0, 4));
    xclip_in("image/png", png);
    Str picture = {};
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, os_get_clipboard_picture(&picture));
    std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(str_text(picture) == png);
    os_free_str(&picture);
    char line[64];
    // Atom numbers are given out by the server at run time, so the expected line is put together
    // here instead of being written out.
    snprintf(line, sizeof(line), "CLIP %i = image/png\n", (int)XInternAtom(x11.display, "image/png", False));
    EXPECT_NE(std::string::npos, listing.find(line)) << listing;
    EXPECT_NE(std::string::npos, listing.find("= TARGETS\n")) << listing;

    // A file named by a URI list.
    char path[] = "/tmp/tarvish-clip-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // Not a real bitmap: the bytes of the named file are expected back as they are, without being
    // decoded.
    std::string bmp = "BM fake bitmap bytes";
    ASSERT_EQ((ssize_t)bmp.size(), write(file, bmp.data(), bmp.size()));
    close(file);
    xclip_in("text/uri-list", std::string("file://") + path + "\r\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, os_get_clipboard_picture(&picture));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bmp, str_text(picture));
    os_free_str(&picture);
    unlink(path);

    // Text alone is no picture.
    xclip_in("UTF8_STRING", "words");
    // Emptied by hand, so the check for null below is about this call and not about what the last
    // free left behind.
    picture = Str{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, os_get_clipboard_picture(&picture));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, picture.data);
}

TEST_F(ServicesTest, WindowCopyDecodesToTheWindowsPixels) {
    start(false);
    Window *window = open(64, 48, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    for (i32 y = 0; y < 48; y++) {
        for (i32 x = 0; x < 64; x++) {
            // Every colour differs from its neighbours', so swapped channels, rows or columns show
            // up. Pixels are 0xAARRGGBB: (10, 20) gives red 40, green 100 and blue 30, which is
            // 0xFF28641E. The largest values are 252, 235 and 110, so no channel spills into the
            // next.
            window->back_buffer.pixels[y * 64 + x] = 0xFF000000u | (u32)(x * 4) << 16 | (u32)(y * 5) << 8 | (u32)((x + y) & 0xFF);
        }
    }
    os_present(window);
    os_copy_window_to_clipboard(window);
    std::string png = xclip_out("image/png");
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so the comparison can step
    // by four bytes.
    u8 *decoded = stbi_load_from_memory((const u8 *)png.data(), (int)png.size(), &width, &height, &channels, 4);
    ASSERT_NE(nullptr, decoded) << "xclip gave " << png.size() << " bytes";
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    // Counts the mismatches instead of checking each of the 3072 pixels, which would bury the log
    // when something is off.
    int wrong = 0;
    for (i32 i = 0; i < 64 * 48; i++) {
        u32 expected = window->back_buffer.pixels[i];
        const u8 *rgba = decoded + i * 4;
        if (rgba[0] != (u8)(expected >> 16) || rgba[1] != (u8)(expected >> 8) || rgba[2] != (u8)expected) wrong++;
    }
    EXPECT_EQ(0, wrong);
    stbi_image_free(decoded);
    // Putting a picture on the clipboard replaces the offered formats as a whole: no text target
    // may remain.
    EXPECT_EQ("TARGETS\nTIMESTAMP\nimage/png\n", xclip_out("TARGETS"));

    // Our own picture read back, and the whole screen.
    Str own = {};
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, os_get_clipboard_picture(&own));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(str_text(own) == png);
    os_free_str(&own);
    // Null stands for the whole screen, so the size expected below is the one start gave the
    // display.
    os_copy_window_to_clipboard(nullptr);
    std::string screen = xclip_out("image/png");
    ASSERT_TRUE(stbi_info_from_memory((const u8 *)screen.data(), (int)screen.size(), &width, &height, &channels));
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);
}

// --- synthetic input ------------------------------------------------------------------------

std::string typed_text() {
    std::string text;
    for (const Event &event : events) {
        // The narrowing to char is enough because the typing table only covers bytes below 128.
        if (event.kind == EVENT_TEXT) text += (char)event.text.code;
    }
    return text;
}

// Every byte the typing table types.
std::string typing_table_text() {
    std::string text;
    for (int byte = 1; byte < 128; byte++) {
        if (typing_table_key((u8)byte).key) text += (char)byte;
    }
    return text;
}

TEST_F(ServicesTest, TypedTableArrivesAsTextOnUsAndSwedishLayouts) {
    start(true);
    Window *window = open_focused(200, 100);
    ASSERT_NE(nullptr, window);
    const std::string table = typing_table_text();
    // Pins the number of typable characters. Both sides of the later comparison come from the same
    // table, so an entry lost from it would otherwise go unnoticed.
    ASSERT_EQ(97u, table.size());
    for (const char *layout : {"us", "se"}) {
        // Changes the layout on the server; the drain after it lets the layer take in the new
        // mapping before anything is typed, since the same character can sit on another key or
        // need another modifier.
        run_pumping({"setxkbmap", "-layout", layout});
        drain();
        events.clear();
        os_type_text(table.c_str());
        ASSERT_TRUE(pump_until([&] { return typed_text().size() >= table.size(); })) << layout << ": " << typed_text();
        drain();
        std::string expected = table;
        EXPECT_EQ(expected, typed_text()) << "layout " << layout;
        // No modifier is left down.
        char keys[32];
        // One bit for each of the 256 keycodes, eight to a byte, which is why the message gives i
        // * 8 as the first keycode of the group.
        XQueryKeymap(x11.display, keys);
        for (int i = 0; i < 32; i++) EXPECT_EQ(0, keys[i]) << "layout " << layout << " keycodes " << i * 8;
    }
}

TEST_F(ServicesTest, PressedKeysArriveAsThoseKeys) {
    start(true);
    Window *window = open_focused(200, 100);
    ASSERT_NE(nullptr, window);
    const u16 keys[] = {KEY_TAB, KEY_ENTER, KEY_SHIFT, KEY_CONTROL, KEY_ESCAPE, KEY_SPACE, KEY_PAGE_UP,
                        KEY_END, KEY_HOME, KEY_LEFT, KEY_DOWN, KEY_INSERT, KEY_DELETE, '0', '9', 'A', 'R', 'Z',
                        KEY_LEFT_WINDOWS, KEY_EQUALS, KEY_COMMA, KEY_MINUS, KEY_PERIOD, KEY_SLASH, 226};
    for (u16 key : keys) {
        events.clear();
        os_press_key(key);
        os_release_key(key);
        ASSERT_TRUE(pump_until([] {
            for (const Event &event : events) {
                if (event.kind == EVENT_KEY && !event.key.down) return true;
            }
            return false;
        })) << "key " << key;
        drain();
        std::vector<Event> presses;
        for (const Event &event : events) {
            if (event.kind == EVENT_KEY) presses.push_back(event);
        }
        // Exactly one press and one release: a repeat, or a modifier sent along with the key,
        // would make more.
        ASSERT_EQ(2u, presses.size()) << "key " << key;
        EXPECT_EQ(key, presses[0].key.key);
        EXPECT_EQ(1, presses[0].key.down);
        EXPECT_EQ(key, presses[1].key.key);
        EXPECT_EQ(0, presses[1].key.down);
    }
    // Keys outside the accepted set send nothing.
    events.clear();
    for (u16 key : {KEY_BACKSPACE, KEY_F1, KEY_MULTIPLY, KEY_DIVIDE}) {
        os_press_key(key);
        os_release_key(key);
    }
    // There is no event to wait for when nothing should happen, so a fixed tenth of a second gives
    // a wrong one time to arrive.
    usleep(100000);
    drain();
    EXPECT_TRUE(events.empty());
}

TEST_F(ServicesTest, MouseMovesAndButtonsReachTheWindow) {
    start(false);
    Window *window = open(300, 200);
    ASSERT_NE(nullptr, window);
    // The middle of the screen on the 0 to 65535 scale.
    EXPECT_EQ(1, os_move_mouse_to(32768, 32768));
    // The request may still sit in Xlib's buffer; XSync makes sure the server has handled it
    // before the position is read back.
    XSync(x11.display, False);
    i32 x, y;
    os_get_cursor_position(&x, &y);
    // 32768 / 65536 is exactly one half, so 1024 x 768 gives (512, 384); the relative move of (3,
    // -2) then leads to (515, 382).
    EXPECT_EQ(512, x);
    EXPECT_EQ(384, y);
    EXPECT_EQ(1, os_move_mouse_by(3, -2));
    XSync(x11.display, False);
    os_get_cursor_position(&x, &y);
    EXPECT_EQ(515, x);
    EXPECT_EQ(382, y);

    // Into the window, then a right click.
    os_move_mouse_to((window->client_x + 10) * 65536 / 1024 + 1, (window->client_y + 10) * 65536 / 768 + 1);
    drain();
    events.clear();
    EXPECT_FALSE(os_is_mouse_button_down(MOUSE_BUTTON_RIGHT));
    os_press_mouse_button(MOUSE_BUTTON_RIGHT);
    XSync(x11.display, False);
    EXPECT_TRUE(os_is_mouse_button_down(MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(os_is_mouse_button_down(MOUSE_BUTTON_LEFT));
    os_release_mouse_button(MOUSE_BUTTON_RIGHT);
    os_press_mouse_button(263); // not a button: nothing is sent
    XSync(x11.display, False);
    EXPECT_FALSE(os_is_mouse_button_down(MOUSE_BUTTON_RIGHT));
    EXPECT_TRUE(os_is_mouse_button_down(263));
    drain();
    std::vector<Event> buttons;
    for (const Event &event : events) {
        if (event.kind == EVENT_MOUSE_BUTTON) buttons.push_back(event);
    }
    // One press and one release of the right button. A press has a click count of 1 and a release
    // has 0, which is how the two are told apart below.
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ(MOUSE_BUTTON_RIGHT, buttons[0].mouse_button.button);
    EXPECT_EQ(1, buttons[0].mouse_button.clicks);
    EXPECT_EQ(window->client_x + 10, buttons[0].mouse_button.x);
    EXPECT_EQ(0, buttons[1].mouse_button.clicks);
}

TEST_F(ServicesTest, RawMouseSelectsRawMotionOnTheRoot) {
    start(false);
    Window *window = open(100, 100);
    ASSERT_NE(nullptr, window);
    auto root_selects_raw_motion = [] {
        int count = 0;
        XIEventMask *masks = XIGetSelectedEvents(x11.display, x11.root, &count);
        bool selected = false;
        for (int i = 0; i < count; i++) {
            // The mask has one bit per event type and may be shorter than expected, so its length
            // in bytes is checked before the bit is read: XI_RawMotion is 17, which lies in byte 2
            // and needs at least three bytes.
            if (masks[i].mask_len > XI_RawMotion / 8 && XIMaskIsSet(masks[i].mask, XI_RawMotion)) selected = true;
        }
        if (masks) XFree(masks);
        return selected;
    };
    os_enable_raw_mouse(window);
    EXPECT_EQ(RAW_MOUSE_WANTED | RAW_MOUSE_ACTIVE | RAW_MOUSE_REGISTERED, window->raw_mouse);
    EXPECT_TRUE(root_selects_raw_motion());
    // Raw motion makes no events.
    os_move_mouse_by(5, 5);
    drain();
    // The list has not been cleared since start, so this covers the opening of the window as well
    // as the move.
    for (const Event &event : events) EXPECT_NE(EVENT_MOUSE_MOVE, event.kind);
    os_disable_raw_mouse(window);
    EXPECT_EQ(0, window->raw_mouse);
    EXPECT_FALSE(root_selects_raw_motion());
}

TEST_F(ServicesTest, CursorDisplayCount) {
    start(false);
    // The count does not simply go up and down: a show after three hides gives 0, not -2, and a
    // hide after a count of 1 gives -1, not 0. One call is thus enough to switch, however many of
    // the other kind came before.
    EXPECT_EQ(-1, os_hide_cursor());
    EXPECT_EQ(-2, os_hide_cursor());
    EXPECT_EQ(-3, os_hide_cursor());
    EXPECT_EQ(0, os_show_cursor());
    EXPECT_EQ(1, os_show_cursor());
    EXPECT_EQ(-1, os_hide_cursor());
    EXPECT_EQ(0, os_show_cursor());
}

// --- window operations --------------------------------------------------------------------

long wm_state(X11Window id) {
    // The window manager writes this property, so it needs a display started with one. The -1 is
    // kept for a window that has no state yet, and a long is used because Xlib hands out 32-bit
    // property items as longs.
    long state = -1;
    x11_read_longs(id, x11.atoms[ATOM_WM_STATE], &state, 1);
    return state;
}

bool has_net_state(X11Window id, Atom wanted) {
    long states[32];
    i32 count = x11_read_longs(id, x11.atoms[ATOM_NET_WM_STATE], states, 32);
    for (i32 i = 0; i < count; i++) {
        if ((Atom)states[i] == wanted) return true;
    }
    return false;
}

// -1 for a window that does not exist.
int map_state(X11Window id) {
    XWindowAttributes attributes;
    // The window may vanish at any time, and the query then raises an X error; trapped, it becomes
    // the -1 instead of ending the test program.
    x11_trap_errors();
    Status found = XGetWindowAttributes(x11.display, id, &attributes);
    int error = x11_untrap_errors();
    return found && !error ? attributes.map_state : -1;
}

TEST_F(ServicesTest, MinimiseRestoreHideShowFocusAndFlash) {
    start(true);
    // The second window is opened and focused last, so the first one is in the background when the
    // steps begin.
    Window *first = open_focused(200, 150);
    Window *second = open_focused(200, 150);
    ASSERT_TRUE(first && second);
    X11Window id = x11_window_id(first);

    os_minimize_window(first);
    ASSERT_TRUE(pump_until([&] { return wm_state(id) == IconicState; }));
    ASSERT_TRUE(pump_until([&] { return first->client_width == 0; })) << "a minimised window's client area is empty";
    os_restore_window(first);
    ASSERT_TRUE(pump_until([&] { return wm_state(id) == NormalState && map_state(id) == IsViewable; }));
    EXPECT_TRUE(pump_until([&] { return first->client_width == 200; }));

    // Each step waits until the manager, too, counts the window as focused:
    // it learns of the focus after the server, and a step that went on before
    // would meet its focus changes late (it lets no window that it counts as
    // focused ask for attention).
    auto focused_for_manager = [&](X11Window wanted) {
        X11Window focus;
        int revert;
        XGetInputFocus(x11.display, &focus, &revert);
        long active = 0;
        x11_read_longs(x11.root, x11.atoms[ATOM_NET_ACTIVE_WINDOW], &active, 1);
        return focus == wanted && (X11Window)active == wanted;
    };
    os_hide_window(first);
    ASSERT_TRUE(pump_until([&] { return map_state(id) == IsUnmapped; }));
    ASSERT_TRUE(pump_until([&] { return focused_for_manager(x11_window_id(second)); }));
    os_show_window(first);
    ASSERT_TRUE(pump_until([&] { return map_state(id) == IsViewable && focused_for_manager(id); }))
        << "the manager focuses a window shown again";

    os_focus_window(second);
    ASSERT_TRUE(pump_until([&] { return focused_for_manager(x11_window_id(second)); }));
    os_focus_window(first);
    // Checked without pumping in between: the flag has to be right as soon as the call returns.
    // The other window's flag may take longer, so the next line waits for it.
    EXPECT_TRUE(first->flags & WINDOW_FOCUSED);
    ASSERT_TRUE(pump_until([&] { return focused_for_manager(id) && !(second->flags & WINDOW_FOCUSED); }));

    // The window in the background asks for attention until it is focused.
    Atom attention = x11.atoms[ATOM_NET_WM_STATE_DEMANDS_ATTENTION];
    os_flash_window(second);
    EXPECT_TRUE(pump_until([&] { return has_net_state(x11_window_id(second), attention); }));
    os_focus_window(second);
    EXPECT_TRUE(pump_until([&] { return !has_net_state(x11_window_id(second), attention); }));
}

TEST_F(ServicesTest, DestroyGoesThroughTheCloseHandlingOnce) {
    start(true);
    Window *window = open(200, 150, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    X11Window id = x11_window_id(window);
    events.clear();
    os_destroy_window(window);
    // The second call has to be harmless. The record itself is still valid, as it is freed only in
    // TearDown, so its fields can be checked below.
    os_destroy_window(window);
    drain();
    // A second close event could arrive late, so the test waits a little and drains again before
    // it counts.
    usleep(100000);
    drain();
    int closed = 0;
    for (const Event &event : events) closed += event.kind == EVENT_WINDOW_CLOSED;
    EXPECT_EQ(1, closed);
    EXPECT_FALSE(window->flags & WINDOW_OPEN);
    EXPECT_EQ(0, window_list.count);
    EXPECT_EQ(nullptr, window->back_buffer.pixels);
    EXPECT_EQ(-1, map_state(id)) << "the X window is gone";
}

TEST_F(ServicesTest, MovesAndResizesGiveTheAskedRectangles) {
    start(true);
    Window *window = open(300, 200);
    ASSERT_NE(nullptr, window);
    // The frame's size depends on the window manager's theme, so it is measured here and added
    // where a test asks for a client size but checks the outer one.
    i32 frame_width = window->outer_width - window->client_width;
    i32 frame_height = window->outer_height - window->client_height;
    ASSERT_GT(frame_height, 0) << "the window manager frames the window";
    // The window manager carries out a move in its own time, so the rectangles are read from the
    // server again on each try until they match. `client` chooses whether the inner or the framed
    // rectangle is compared.
    auto settled = [&](i32 x, i32 y, i32 w, i32 h, bool client) {
        return pump_until([&] {
            x11_refresh_rectangles(window);
            if (client) {
                return window->client_x == x && window->client_y == y && window->client_width == w &&
                       window->client_height == h;
            }
            return window->outer_x == x && window->outer_y == y && window->outer_width == w &&
                   window->outer_height == h;
        });
    };
    os_set_window_rect(window, 40, 50, 400, 300);
    EXPECT_TRUE(settled(40, 50, 400, 300, false)) << window->outer_x << "," << window->outer_y << " "
                                                  << window->outer_width << "x" << window->outer_height;
    os_set_window_client_rect(window, 100, 120, 320, 240);
    EXPECT_TRUE(settled(100, 120, 320, 240, true));
    os_move_window(window, 60, 70);
    // Moving the framed window must not change its size: the client area is still the 320 x 240
    // set before, with the frame around it.
    EXPECT_TRUE(settled(60, 70, 320 + frame_width, 240 + frame_height, false));
    os_move_window_client(window, 200, 210);
    EXPECT_TRUE(settled(200, 210, 320, 240, true));
    os_resize_window_client(window, 500, 360);
    // Only the size was asked for, so only the size is compared.
    EXPECT_TRUE(pump_until([&] {
        x11_refresh_rectangles(window);
        return window->client_width == 500 && window->client_height == 360;
    }));
    os_resize_window(window, 450, 350);
    EXPECT_TRUE(pump_until([&] {
        x11_refresh_rectangles(window);
        return window->outer_width == 450 && window->outer_height == 350;
    }));
}

// --- the four extended-style flags -----------------------------------------------------------

std::vector<XRectangle> shape_of(X11Window id, int kind) {
    // A window without a shape of its own is reported as one rectangle covering it. No rectangles
    // at all means an empty shape, which for input means that no click lands on the window.
    int count = 0, ordering = 0;
    XRectangle *rectangles = XShapeGetRectangles(x11.display, id, kind, &count, &ordering);
    std::vector<XRectangle> shape(rectangles, rectangles + count);
    if (rectangles) XFree(rectangles);
    return shape;
}

TEST_F(ServicesTest, ClickThroughWindowLetsClicksPassBelow) {
    start(false);
    Window *below = open(300, 300);
    // Without a window manager the later window lies on top, so it would get the click if its
    // input shape were not empty.
    Window *above = open(300, 300, WINDOW_CLICK_THROUGH);
    ASSERT_TRUE(below && above);
    EXPECT_TRUE(shape_of(x11_window_id(above), ShapeInput).empty());
    EXPECT_FALSE(shape_of(x11_window_id(below), ShapeInput).empty());
    // The division rounds down, and the 1 makes up for it. For y, 50 * 65536 / 768 is 4266, which
    // scales back to 49.99 and so falls short of row 50; 4267 scales back to 50.004.
    os_move_mouse_to(50 * 65536 / 1024 + 1, 50 * 65536 / 768 + 1);
    drain();
    events.clear();
    os_press_mouse_button(MOUSE_BUTTON_LEFT);
    os_release_mouse_button(MOUSE_BUTTON_LEFT);
    ASSERT_TRUE(pump_until([] {
        for (const Event &event : events) {
            if (event.kind == EVENT_MOUSE_BUTTON && event.mouse_button.clicks == 0) return true;
        }
        return false;
    }));
    for (const Event &event : events) {
        if (event.kind == EVENT_MOUSE_BUTTON) {
            EXPECT_EQ(below, event.window);
        }
    }
}

TEST_F(ServicesTest, ToolAndAppWindowsTellTheTaskBar) {
    start(false);
    // No window manager runs here, so these properties can only come from the layer itself. A tool
    // window is kept off the task bar unless it is also an app window, which keeps the utility
    // type but is listed.
    struct {
        u32 flags;
        const char *type; // null: no type set
        bool skips;
    } cases[] = {
        {0, nullptr, false},
        {WINDOW_TOOL, "_NET_WM_WINDOW_TYPE_UTILITY", true},
        {WINDOW_APP, "_NET_WM_WINDOW_TYPE_NORMAL", false},
        {WINDOW_TOOL | WINDOW_APP, "_NET_WM_WINDOW_TYPE_UTILITY", false},
        {WINDOW_TOOL | WINDOW_TOPMOST, "_NET_WM_WINDOW_TYPE_UTILITY", true},
    };
    for (const auto &c : cases) {
        Window *window = open(100, 100, c.flags);
        ASSERT_NE(nullptr, window);
        X11Window id = x11_window_id(window);
        long type = 0;
        i32 types = x11_read_longs(id, x11.atoms[ATOM_NET_WM_WINDOW_TYPE], &type, 1);
        if (c.type) {
            ASSERT_EQ(1, types) << "flags " << c.flags;
            EXPECT_EQ(XInternAtom(x11.display, c.type, False), (Atom)type) << "flags " << c.flags;
        } else {
            EXPECT_EQ(0, types);
        }
        EXPECT_EQ(c.skips, has_net_state(id, x11.atoms[ATOM_NET_WM_STATE_SKIP_TASKBAR])) << "flags " << c.flags;
        if (c.flags & WINDOW_TOPMOST) {
            EXPECT_TRUE(has_net_state(id, x11.atoms[ATOM_NET_WM_STATE_ABOVE]));
        }
    }
}

TEST_F(ServicesTest, ColorKeyLeavesOutTheBlackPixels) {
    start(false);
    Window *window = open(40, 30, WINDOW_COLOR_KEY | WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    // Black everywhere but a 10 x 5 block at (8, 4) and a nearly black pixel
    // at (30, 20); alpha does not count.
    for (i32 i = 0; i < 40 * 30; i++) window->back_buffer.pixels[i] = 0x7F000000u;
    for (i32 y = 4; y < 9; y++) {
        for (i32 x = 8; x < 18; x++) window->back_buffer.pixels[y * 40 + x] = 0xFF204060u;
    }
    // Almost black and fully transparent, yet it has to stay, while the black pixels with alpha 7F
    // have to go: only an exact zero in all three colours counts as the key.
    window->back_buffer.pixels[20 * 40 + 30] = 0x00000001u;
    os_present(window);
    std::vector<XRectangle> shape = shape_of(x11_window_id(window), ShapeBounding);
    i64 area = 0;
    bool inside = true;
    // The server may cut the same region into rectangles in different ways, so no fixed list is
    // expected: each one must lie in the block or be the single pixel, and the areas must add up.
    for (const XRectangle &r : shape) {
        area += (i64)r.width * r.height;
        bool in_block = r.x >= 8 && r.x + r.width <= 18 && r.y >= 4 && r.y + r.height <= 9;
        bool is_pixel = r.x == 30 && r.y == 20 && r.width == 1 && r.height == 1;
        inside = inside && (in_block || is_pixel);
    }
    // 10 x 5 for the block and 1 for the single pixel.
    EXPECT_EQ(51, area);
    EXPECT_TRUE(inside);
}

} // namespace
