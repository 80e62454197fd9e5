// The console operations with standard input and output that are not a
// console (files and pipes), and reading lines of standard input.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <string>

#include "os/os_console.h"
#include "scratch_folder.h"

namespace {

// Standard input read from a file for the life of the record.
struct StdinFromFile {
    int saved = -1;
    explicit StdinFromFile(const std::string &path) {
        fflush(stdout);
        saved = dup(0);
        EXPECT_NE(nullptr, freopen(path.c_str(), "r", stdin));
    }
    ~StdinFromFile() {
        dup2(saved, 0);
        close(saved);
        clearerr(stdin);
    }
};

TEST(Console, WithoutAConsoleNothingIsWritten) {
    bool (*colors[])() = {os_set_console_color_red,     os_set_console_color_green,  os_set_console_color_blue,
                          os_set_console_color_yellow,  os_set_console_color_cyan,   os_set_console_color_magenta,
                          os_set_console_color_default, os_set_console_color_white};
    testing::internal::CaptureStdout(); // standard output becomes a file
    for (auto color : colors) EXPECT_FALSE(color());
    os_move_console_cursor(-5, 2);
    int width = os_get_console_width();
    EXPECT_FALSE(os_flash_console());
    fflush(stdout);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(-1, width);
}

TEST(Console, WithoutAConsoleWindowTheRectangleIsZero) {
    std::string folder = make_scratch_folder("tarvish_console");
    std::string path = folder + "/input.txt";
    std::ofstream(path) << "typed ahead\n";
    StdinFromFile input(path);
    testing::internal::CaptureStdout();
    Rect rect = os_get_console_rect();
    bool moved = os_move_console(10, 20);
    bool resized = os_set_console_height(300);
    i16 key = os_read_console_key();
    fflush(stdout);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, rect.x);
    EXPECT_EQ(0, rect.y);
    EXPECT_EQ(0, rect.w);
    EXPECT_EQ(0, rect.h);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(resized);
    EXPECT_EQ(0, key) << "a file is no console to read keys from";
    char line[32];
    os_read_console_line(sizeof line, line);
    EXPECT_STREQ("typed ahead", line) << "the key read took nothing from standard input";
    remove_scratch_folder(folder);
}

TEST(Console, ReadLinesOfStandardInput) {
    std::string folder = make_scratch_folder("tarvish_console");
    std::string path = folder + "/input.txt";
    std::ofstream(path, std::ios::binary) << "abc\n\nhello world\nlast";
    struct Read {
        int size;
        const char *expected;
    } reads[] = {
        {32, "abc"},         // the line feed is dropped
        {32, "\n"},          // an empty line keeps it
        {6, "hello"},        // at most size - 1 bytes
        {32, " world"},      // the rest of that line
        {32, "last"},        // the end of input ends the line
        {32, ""},            // nothing left: the empty text
    };
    StdinFromFile input(path);
    for (const Read &read : reads) {
        char line[32];
        memset(line, 'x', sizeof line);
        os_read_console_line(read.size, line);
        EXPECT_STREQ(read.expected, line);
    }
    char untouched[4] = "abc";
    os_read_console_line(0, untouched);
    EXPECT_STREQ("abc", untouched) << "no room, nothing written";
    remove_scratch_folder(folder);
}

} // namespace
