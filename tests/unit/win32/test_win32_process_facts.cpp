// The process facts as Win32 reports them: the program's path in a folder
// with a wide name, the command line as the process was started, the
// desktop folder and the user's application data places.
#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/os.h"
#include "tests/unit/win32/win32_child.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>

namespace {

std::string str_text(Str s) { return s.data ? std::string(s.data, (size_t)s.len) : std::string(); }

// Runs only in a child: what the child was told about itself.
TEST(Win32FactsInChild, PrintsProgramPathAndCommandLine) {
    if (!running_as_program_copy()) GTEST_SKIP() << "runs inside a child run only";
    os_init_process(); // as the game starts: its lines end in "\n" alone
    Str line = os_get_command_line();
    printf("directory [%s]\nfile name [%s]\ncommand line [%s] %d\n", os_get_program_directory().data,
           os_get_program_file_name().data, line.data, (int)line.len);
}

// The child's answers for the program copy in `folder`.
std::string facts_of_copy_in(const std::filesystem::path &folder) {
    std::filesystem::path copy = folder / this_program_path().filename();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(this_program_path(), copy, error);
    if (error) return "cannot copy to " + folder.u8string() + ": " + error.message();
    return run_program(copy, "--gtest_filter=Win32FactsInChild.*").output;
}

// NOTE: a folder path beyond the classic 260-unit limit is left out: Windows
// starts no program from there unless the program opts in, and Wine then
// reports another copy's path.
TEST(Win32ProcessFacts, ProgramPathInAFolderWithAWideName) {
    std::string scratch = make_scratch_folder("tarvish_facts");
    ASSERT_FALSE(scratch.empty());
    // Beyond the 16-bit plane, so the path holds surrogate pairs.
    std::string folder = scratch + "/K\xC3\xA4rten \xE2\x99\xA0 \xF0\x9F\x82\xA1";
    std::string output = facts_of_copy_in(std::filesystem::u8path(folder));
    std::string file_name = this_program_path().filename().u8string();
    EXPECT_NE(output.find("directory [" + folder + "/]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("file name [" + file_name + "]\n"), std::string::npos) << output;
    remove_scratch_folder(scratch);
}

TEST(Win32ProcessFacts, CommandLineAsStartedWithoutTrailingSpaces) {
    std::wstring program = this_program_path().wstring();
    struct Case {
        const char *what;
        std::wstring line;
        std::string reported; // the line as the child reports it
    };
    const std::string quoted = "\"" + this_program_path().string() + "\"";
    const Case cases[] = {
        {"inner runs of spaces stay, trailing ones go",
         L"\"" + program + L"\"  --gtest_filter=Win32FactsInChild.*   b   ",
         quoted + "  --gtest_filter=Win32FactsInChild.*   b"},
        {"a tab is not a space", L"\"" + program + L"\" --gtest_filter=Win32FactsInChild.*\t ",
         quoted + " --gtest_filter=Win32FactsInChild.*\t"},
        {"only spaces", L"   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The test is chosen by the environment, so a line without arguments can run it too.
        SetEnvironmentVariableW(L"GTEST_FILTER", L"Win32FactsInChild.*");
        ProgramRun run = win32_run_child(program.c_str(), c.line);
        SetEnvironmentVariableW(L"GTEST_FILTER", nullptr);
        EXPECT_EQ(run.exit_code, 0);
        std::string expected = "command line [" + c.reported + "] " + std::to_string(c.reported.size()) + "\n";
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    }
}

TEST(Win32ProcessFacts, DesktopFolderIsTheUsersDesktop) {
    Str desktop = os_get_desktop_directory();
    ASSERT_NE(desktop.data, nullptr);
    ASSERT_GT(desktop.len, 0);
    EXPECT_EQ(desktop.data[desktop.len], 0);
    EXPECT_EQ(strchr(desktop.data, '\\'), nullptr) << desktop.data;
    EXPECT_NE(desktop.data[desktop.len - 1], '/');
    EXPECT_EQ(os_get_desktop_directory().data, desktop.data) << "not cached";

    // The same folder as the system's newer interface names.
    wchar_t *known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &known), S_OK);
    Str expected = os_utf16_to_utf8((const u16 *)known);
    CoTaskMemFree(known);
    str_use_forward_slashes(expected);
    EXPECT_EQ(str_text(desktop), str_text(expected));
    os_free_str(&expected);
}

TEST(Win32ProcessFacts, UsersPlacesAreTheApplicationDataFolders) {
    struct Case {
        Str (*ask)();
        const KNOWNFOLDERID *known;
    };
    const Case cases[] = {{os_get_state_directory, &FOLDERID_LocalAppData},
                          {os_get_config_directory, &FOLDERID_RoamingAppData}};
    for (const Case &c : cases) {
        Str place = c.ask();
        ASSERT_GT(place.len, 0);
        EXPECT_EQ(place.data[place.len], 0);
        EXPECT_EQ(strchr(place.data, '\\'), nullptr) << place.data;
        EXPECT_NE(place.data[place.len - 1], '/');
        wchar_t *known = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(*c.known, 0, nullptr, &known), S_OK);
        Str expected = os_utf16_to_utf8((const u16 *)known);
        CoTaskMemFree(known);
        str_use_forward_slashes(expected);
        EXPECT_EQ(str_text(place), str_text(expected));
        os_free_str(&expected);
        os_free_str(&place);
    }
}

} // namespace
