// The file dialog and the folder chooser on a Linux desktop: the real zenity
// window on a virtual display, typed at with XTest.
#include <gtest/gtest.h>

#include "base/base_str.h"
#include "os/os_shell.h"
#include "tests/e2e/harness.h"
#include "tests/unit/scratch_folder.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

Str str_of(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// Windows of the dialog come and go while the tree is walked.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// A virtual display with a window manager, and a connection that types on it.
class ZenityDialog : public testing::Test {
public:
    VirtualDisplay display = {};
    Display *typist = nullptr;

    void SetUp() override {
        if (system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "zenity is not installed";
        ASSERT_TRUE(start_virtual_display(&display, 1280, 1024, true, false));
        typist = XOpenDisplay(display.name);
        ASSERT_NE(nullptr, typist);
        XSetErrorHandler(ignore_x_errors);
        // No accessibility bus and no settings daemon: the dialog starts at once.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // No session bus, so no desktop portal: the dialog is zenity's own.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvish-no-bus", 1);
    }
    void escape() { key(XK_Escape); }
    void TearDown() override {
        if (typist) XCloseDisplay(typist);
        stop_virtual_display(&display);
    }

    // Waits until a window with this title is shown (zenity's dialogs carry
    // the program's name); false after 20 s.
    bool wait_for_window(const char *title) {
        for (int attempt = 0; attempt < 400; attempt += 1) {
            if (find_window(DefaultRootWindow(typist), title)) {
                // Let the dialog settle and take the keyboard focus.
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool find_window(::Window parent, const char *title) {
        ::Window root_return, parent_return, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(typist, parent, &root_return, &parent_return, &children, &count)) return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; i += 1) {
            char *name = nullptr;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(typist, children[i], &attributes) && attributes.map_state == IsViewable &&
                XFetchName(typist, children[i], &name) && name) {
                found = strcmp(name, title) == 0;
            }
            if (name) XFree(name);
            if (!found) found = find_window(children[i], title);
        }
        if (children) XFree(children);
        return found;
    }

    // One key press, with a modifier key held around it when one is given.
    void key(KeySym symbol, KeySym modifier = NoSymbol) {
        KeyCode code = XKeysymToKeycode(typist, symbol);
        KeyCode modifier_code = modifier != NoSymbol ? XKeysymToKeycode(typist, modifier) : 0;
        if (modifier_code) XTestFakeKeyEvent(typist, modifier_code, True, 0);
        XTestFakeKeyEvent(typist, code, True, 0);
        XTestFakeKeyEvent(typist, code, False, 0);
        if (modifier_code) XTestFakeKeyEvent(typist, modifier_code, False, 0);
        XSync(typist, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Types printable ASCII, with Shift where the keyboard needs it.
    void type(const std::string &text) {
        for (char c : text) {
            KeySym symbol = (KeySym)(unsigned char)c;
            KeyCode code = XKeysymToKeycode(typist, symbol);
            bool shift = XkbKeycodeToKeysym(typist, code, 0, 0) != symbol;
            key(symbol, shift ? XK_Shift_L : NoSymbol);
        }
    }
};

// Runs a dialog operation on a thread of its own while the test types.
struct DialogThread {
    std::thread thread;
    std::atomic<bool> done{false};
    template <typename Operation> explicit DialogThread(Operation operation) {
        thread = std::thread([this, operation] {
            operation();
            done = true;
        });
    }
};

// Waits for the dialog to close; one the typing did not close is cancelled,
// so that a failing test still ends.
void finish(ZenityDialog *test, DialogThread *dialog) {
    for (int attempt = 0; attempt < 100 && !dialog->done; attempt += 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (!dialog->done) {
        ADD_FAILURE() << "the dialog is still open";
        test->escape();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    dialog->thread.join();
}

TEST_F(ZenityDialog, TypedPathIsTheChosenFile) {
    std::string folder = make_scratch_folder("tarvish_dialog");
    std::string file = folder + "/deck.png";
    std::ofstream(file) << "not really a picture";
    Str initial = str_of(folder);
    Str chosen = {};
    int result = -1;
    DialogThread dialog([&] { result = os_open_file_dialog(&chosen, &initial, 0); });
    EXPECT_TRUE(wait_for_window("zenity"));
    type(file);
    key(XK_Return);
    finish(this, &dialog);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    EXPECT_EQ(file, std::string(chosen.data, (size_t)chosen.len));
    EXPECT_EQ(0, chosen.data[chosen.len]) << "a zero byte after the path";
    os_free_str(&chosen);
    remove_scratch_folder(folder);
}

TEST_F(ZenityDialog, CancelLeavesTheResultAlone) {
    char untouched[] = "before";
    Str out = {6, untouched};
    int result = -1;
    DialogThread dialog([&] { result = os_open_file_dialog(&out, nullptr, 1); });
    EXPECT_TRUE(wait_for_window("zenity"));
    key(XK_Escape);
    finish(this, &dialog);
    EXPECT_EQ(1, result);
    EXPECT_EQ(untouched, out.data);
    EXPECT_EQ(6, out.len);
}

TEST_F(ZenityDialog, SeveralChosenFilesAreEveryPath) {
    std::string folder = make_scratch_folder("tarvish_dialog");
    for (const char *name : {"a.txt", "b.txt"}) std::ofstream(folder + "/" + name) << name;
    Str initial = str_of(folder);
    Str chosen = {};
    int result = -1;
    DialogThread dialog([&] { result = os_open_file_dialog(&chosen, &initial, 1); });
    EXPECT_TRUE(wait_for_window("zenity"));
    // The dialog opens on the initial folder's files: all of them, then Open.
    key(XK_a, XK_Control_L);
    key(XK_Return);
    finish(this, &dialog);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    std::string expected = folder + "/a.txt" + std::string(1, '\0') + folder + "/b.txt";
    EXPECT_EQ(expected, std::string(chosen.data, (size_t)chosen.len));
    EXPECT_EQ(0, chosen.data[chosen.len]);
    os_free_str(&chosen);
    remove_scratch_folder(folder);
}

TEST_F(ZenityDialog, ChosenFolderEndsInASlashCounted) {
    std::string folder = make_scratch_folder("tarvish_dialog");
    // A desktop whose choosers start in the working folder (a setting a user
    // may have), so the chooser opens on the folder it inherits and Return
    // chooses it. (A typed path races the chooser's completion of it, which
    // on a busy machine turns Return into "open this folder".)
    std::string settings = make_scratch_folder("tarvish_settings");
    ASSERT_EQ(0, system(("mkdir -p " + settings + "/glib-2.0/settings").c_str()));
    std::ofstream(settings + "/glib-2.0/settings/keyfile")
        << "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n";
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(folder.c_str()));
    Str chosen = {};
    int result = -1;
    DialogThread dialog([&] { result = os_browse_for_folder(&chosen); });
    EXPECT_TRUE(wait_for_window("zenity"));
    key(XK_Return);
    finish(this, &dialog);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    // The folder, "/" and the zero byte, both counted in len.
    EXPECT_EQ((i64)folder.size() + 2, chosen.len);
    EXPECT_EQ(folder + "/", std::string(chosen.data));
    EXPECT_EQ(0, chosen.data[chosen.len - 1]);
    os_free_str(&chosen);
    EXPECT_EQ(0, chdir(previous));
    remove_scratch_folder(folder);
    remove_scratch_folder(settings);
}

} // namespace
