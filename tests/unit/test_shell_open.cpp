// Opening a path with the program the desktop associates with it: a handler
// made by the test receives the path; a path that does not exist is refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/os_shell.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

Str str_of(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// The text of a file that the handler writes, once it has any.
std::string read_when_written(const fs::path &file) {
    std::string text;
    for (int attempt = 0; attempt < 200 && text.empty(); attempt += 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        text = contents.str();
    }
    return text;
}

#ifdef _WIN32
// Windows opens a batch file by running it, which is the handler here. (Its
// name is plain ASCII: Wine's command processor does not start a batch file
// whose path has other letters.)
struct Handler {
    fs::path document, marker;
    explicit Handler(const fs::path &folder) {
        document = folder / "open me.bat";
        marker = folder / "opened.txt";
        std::ofstream(document, std::ios::binary) << "@echo opened> \"%~dp0opened.txt\"\r\n";
    }
    std::string expected() const { return "opened\r\n"; }
};
#else
// A desktop entry for plain text, found through the user's XDG folders, whose
// program writes the path it was given into a file.
struct Handler {
    fs::path document, marker;
    std::string saved[4];
    const char *variables[4] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DISPLAY"};
    bool had[4] = {};
    explicit Handler(const fs::path &folder) {
        for (int i = 0; i < 4; i += 1) {
            const char *value = getenv(variables[i]);
            had[i] = value != nullptr;
            if (value) saved[i] = value;
        }
        document = folder / fs::u8path(u8"open me é.txt");
        marker = folder / "opened.txt";
        std::ofstream(document) << "some text\n";
        fs::create_directories(folder / "data" / "applications");
        fs::create_directories(folder / "config");
        fs::path program = folder / "handler";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(folder / "data" / "applications" / "tarvish-test-open.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test handler\nMimeType=text/plain;\nExec=" << program.string()
            << " %f\n";
        std::ofstream(folder / "config" / "mimeapps.list")
            << "[Default Applications]\ntext/plain=tarvish-test-open.desktop\n";
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP"); // the generic desktop, which reads those folders
        if (!had[3]) setenv("DISPLAY", ":0", 1); // desktop entries are used only on a display
    }
    ~Handler() {
        for (int i = 0; i < 4; i += 1) {
            if (had[i]) setenv(variables[i], saved[i].c_str(), 1);
            else unsetenv(variables[i]);
        }
    }
    std::string expected() const { return document.string(); }
};
#endif

TEST(ShellOpen, TheAssociatedProgramGetsThePath) {
    std::string folder = make_scratch_folder("tarvish_shell");
    ASSERT_FALSE(folder.empty());
    {
        Handler handler(fs::u8path(folder));
        EXPECT_EQ(0, os_open_in_shell(str_of(handler.document.generic_u8string())));
        EXPECT_EQ(handler.expected(), read_when_written(handler.marker));
    }
    remove_scratch_folder(folder);
}

TEST(ShellOpen, MissingPathIsRefused) {
    std::string folder = make_scratch_folder("tarvish_shell");
    std::string missing = fs::u8path(folder).generic_u8string() + "/no such file.txt";
    EXPECT_EQ(1, os_open_in_shell(str_of(missing)));
    EXPECT_EQ(1, os_open_in_shell(Str{}));
    remove_scratch_folder(folder);
}

} // namespace
