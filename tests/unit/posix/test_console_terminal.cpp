// The console operations under a real terminal: a child run of this program
// inside tmux, typed at with send-keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/os_console.h"
#include "tests/unit/scratch_folder.h"

namespace {

// Set in the child's environment; the child's tests run only there.
const char TERMINAL_CHILD_VARIABLE[] = "TARVISH_UNIT_TERMINAL_CHILD";

bool in_terminal_child() { return getenv(TERMINAL_CHILD_VARIABLE) != nullptr; }

// One private tmux server with one 100 x 30 window.
struct Tmux {
    std::string socket = "tarvish_unit_" + std::to_string(getpid());
    std::string run(const std::string &arguments) const {
        std::string command = "tmux -u -L " + socket + " " + arguments + " 2>/dev/null";
        std::string output;
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) return output;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
        return output;
    }
    std::string screen() const { return run("capture-pane -p -e -t child"); }
    // Waits until the screen shows text; false after ten seconds.
    bool wait_for(const std::string &text) const {
        for (int attempt = 0; attempt < 200; attempt += 1) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Keys go in once the child asked for them and has had time to start reading.
    void answer(const std::string &prompt, const std::string &keys) const {
        EXPECT_TRUE(wait_for(prompt)) << "no prompt " << prompt << "\n" << screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run("send-keys -t child " + keys);
    }
    ~Tmux() { run("kill-server"); }
};

TEST(ConsoleTerminal, InTmux) {
    if (in_terminal_child()) GTEST_SKIP() << "this is the child";
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    std::string folder = make_scratch_folder("tarvish_terminal");
    std::string report = folder + "/report.xml";
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    Tmux tmux;
    // The shell stays after the child, so that its screen can still be read.
    std::string child = std::string("env ") + TERMINAL_CHILD_VARIABLE + "=1 '" + program +
                        "' --gtest_filter='ConsoleTerminalChild.*' --gtest_output=xml:'" + report + "'; sleep 60";
    tmux.run("-f /dev/null new-session -d -s child -x 100 -y 30 \"" + child + "\"");

    tmux.answer("type a line:", "'hello there' Enter");
    tmux.answer("key 1?", "a");
    tmux.answer("key 2?", "Escape");
    tmux.answer("key 3?", "Left");
    tmux.answer("key 4?", "é");
    tmux.answer("key 5?", "Enter");
    tmux.answer("key 6?", "BSpace");

    std::string xml;
    for (int attempt = 0; attempt < 200 && xml.find("</testsuites>") == std::string::npos; attempt += 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        xml = text.str();
    }
    std::string screen = tmux.screen();
    EXPECT_NE(std::string::npos, xml.find("tests=\"1\" failures=\"0\"")) << xml << "\n" << screen;

    // What the terminal shows: each colour as its bright colour code, then the
    // terminal's own text colour; the cursor moves overwrote the right cells.
    EXPECT_NE(std::string::npos, screen.find("\x1b[91mR\x1b[92mG\x1b[94mB\x1b[93mY\x1b[96mC\x1b[95mM\x1b[97mW"
                                             "\x1b[39mD"))
        << screen;
    EXPECT_NE(std::string::npos, screen.find("abcXef")) << screen;
    EXPECT_NE(std::string::npos, screen.find("Y23")) << screen;
    EXPECT_NE(std::string::npos, screen.find("upperZ\n")) << screen;
    remove_scratch_folder(folder);
}

bool same_terminal_settings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void print(const char *text) {
    fputs(text, stdout);
    fflush(stdout);
}

TEST(ConsoleTerminalChild, ColorsCursorLineAndKeys) {
    if (!in_terminal_child()) GTEST_SKIP() << "runs in the terminal that ConsoleTerminal.InTmux makes";
    termios before = {};
    ASSERT_EQ(0, tcgetattr(STDIN_FILENO, &before));
    print("\x1b[2J\x1b[H"); // a clear screen, so only this test's text is there

    struct Color {
        bool (*operation)();
        const char *letter;
    } colors[] = {{os_set_console_color_red, "R"},    {os_set_console_color_green, "G"},
                  {os_set_console_color_blue, "B"},   {os_set_console_color_yellow, "Y"},
                  {os_set_console_color_cyan, "C"},   {os_set_console_color_magenta, "M"},
                  {os_set_console_color_white, "W"},  {os_set_console_color_default, "D"}};
    for (const Color &color : colors) {
        EXPECT_TRUE(color.operation()) << color.letter;
        print(color.letter);
    }
    print("\r\nabcdef");
    os_move_console_cursor(-3, 0);
    print("X\r\n123");
    os_move_console_cursor(-10, 0); // stops at the first column
    print("Y\r\nupper\r\nlower");
    os_move_console_cursor(0, -1);
    print("Z\r\n");
    EXPECT_EQ(100, os_get_console_width());

    // tmux answers no window requests: the rectangle stays zero.
    Rect rect = os_get_console_rect();
    EXPECT_EQ(0, rect.w);
    EXPECT_EQ(0, rect.h);
    EXPECT_FALSE(os_move_console(10, 10));

    print("type a line:\r\n");
    char line[64];
    os_read_console_line(sizeof line, line);
    EXPECT_STREQ("hello there", line);

    i16 expected_keys[] = {97, 27, 0, (i16)(i8)0xE9, 13, 8};
    for (int i = 0; i < 6; i += 1) {
        char prompt[32];
        snprintf(prompt, sizeof prompt, "key %d?\r\n", i + 1);
        print(prompt);
        EXPECT_EQ(expected_keys[i], os_read_console_key()) << "key " << i + 1;
    }
    termios after = {};
    ASSERT_EQ(0, tcgetattr(STDIN_FILENO, &after));
    EXPECT_TRUE(same_terminal_settings(before, after)) << "the terminal is left as it was";
}

} // namespace
