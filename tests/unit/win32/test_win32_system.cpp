// Win32 system facts, standard output of a windowed program, the fatal
// error's message box and the cursor table.
#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/os.h"
#include "tests/unit/win32/win32_child.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(Win32System, FactsComeFromTheMachine) {
    const char *processors = getenv("NUMBER_OF_PROCESSORS");
    ASSERT_NE(processors, nullptr);
    EXPECT_EQ(os_get_cpu_core_count(), atoi(processors));

    // Installed memory can be a little more than the system manages.
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    u64 installed = os_get_installed_memory();
    EXPECT_EQ(installed % 1024, 0u) << "reported in kibibytes";
    EXPECT_GE(installed, status.ullTotalPhys / 2);
    EXPECT_LE(installed, status.ullTotalPhys * 2);
}

// A copy of this program that the system starts as a windowed (GUI) program,
// which gets no console: only the subsystem field of its header differs.
std::filesystem::path make_windowed_copy(const std::filesystem::path &folder) {
    std::filesystem::path copy = folder / "windowed_unit_tests.exe";
    std::ifstream in(this_program_path(), std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return {};
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)image.data();
    size_t subsystem = (size_t)dos->e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem);
    if (subsystem + sizeof(WORD) > image.size()) return {};
    WORD *field = (WORD *)&image[subsystem];
    if (*field != IMAGE_SUBSYSTEM_WINDOWS_CUI) return {};
    *field = IMAGE_SUBSYSTEM_WINDOWS_GUI;
    std::ofstream(copy, std::ios::binary) << image;
    return copy;
}

// Runs `program` with the test of both output paths and its standard output
// going to `output`; the exit code.
int run_with_output(const std::filesystem::path &program, HANDLE output) {
    HANDLE child = win32_start_child(nullptr, win32_command_line(program, "--gtest_filter=SystemInChild.*"), output);
    return child ? win32_wait_child(child) : -1;
}

TEST(Win32System, WindowedProgramWritesToARedirectedFileInOrder) {
    std::string folder = make_scratch_folder("tarvish_windowed");
    ASSERT_FALSE(folder.empty());
    std::filesystem::path program = make_windowed_copy(folder);
    ASSERT_FALSE(program.empty());

    std::filesystem::path log = std::filesystem::path(folder) / "log.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileW(log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run_with_output(program, file), 0);
    CloseHandle(file);
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("printf one\ndirect two\nprintf three\n"), std::string::npos) << text;

    // Without any standard output the writes are dropped and nothing fails.
    EXPECT_EQ(run_with_output(program, nullptr), 0);
    remove_scratch_folder(folder);
}

// The text of the first message box with the fatal error's caption, or
// "no box" when none came within ten seconds; then closes it with OK.
std::string answer_fatal_error_box() {
    for (int attempt = 0; attempt < 200; attempt += 1) {
        HWND box = FindWindowW(L"#32770", L"YA FUCKED UP");
        if (box) {
            wchar_t text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256); // a message box's text control
            Str utf8 = os_utf16_to_utf8((const u16 *)text);
            std::string said = utf8.data ? utf8.data : "";
            os_free_str(&utf8);
            bool ok_only = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) && !GetDlgItem(box, IDYES);
            bool unowned = GetWindow(box, GW_OWNER) == nullptr;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return "box says: " + said + (ok_only ? " | OK only" : " | more buttons") +
                   (unowned ? " | no owner" : " | owned");
        }
        Sleep(50);
    }
    return "no box";
}

// The statement runs in a child process, whose helper thread reads and
// answers the box so that the test needs no one at the screen.
TEST(Win32SystemDeathTest, FatalErrorShowsItsBoxThenAborts) {
    EXPECT_EXIT(
        {
            CreateThread(
                nullptr, 0,
                [](void *) -> DWORD {
                    std::string answer = answer_fatal_error_box();
                    fprintf(stderr, "%s\n", answer.c_str());
                    // A box that cannot be answered would wait for ever.
                    if (answer == "no box") ExitProcess(99);
                    return 0;
                },
                nullptr, 0, nullptr);
            os_fatal_error("the disk caught fire \xE2\x99\xA0");
        },
        testing::ExitedWithCode(3), "box says: the disk caught fire \xE2\x99\xA0 \\| OK only \\| no owner");
}

TEST(Win32Cursors, KindsShowTheirSystemCursor) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    HCURSOR resize = LoadCursorW(nullptr, IDC_SIZENESW);
    ASSERT_NE(arrow, nullptr);
    struct Case {
        u32 kind;
        HCURSOR shown; // after the arrow was shown
    };
    const Case cases[] = {
        {CURSOR_ARROW, arrow}, {CURSOR_HAND, hand},      {CURSOR_SIZE_NESW, resize}, {0, nullptr},
        {13, nullptr},         {31, nullptr},            {32, arrow},                {255, arrow},
        {257, arrow},          {256 + CURSOR_HAND, hand},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        os_set_cursor(CURSOR_ARROW);
        os_set_cursor(c.kind);
        EXPECT_EQ(GetCursor(), c.shown);
    }
    SetCursor(arrow);
}

} // namespace
