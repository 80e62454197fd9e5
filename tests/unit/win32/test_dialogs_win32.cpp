// The Win32 file dialog and folder chooser, answered by a thread of the test
// that fills in the real dialog's name box and presses its buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/base_str.h"
#include "os/os_shell.h"
#include "tests/unit/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The name box of the open-file dialog: a combo box, or an edit box in the
// older layout.
const int FILE_NAME_COMBO = 0x47C, FILE_NAME_EDIT = 0x480;

struct DialogSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM context) {
    DialogSearch *search = (DialogSearch *)context;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (owner == search->process && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits for this process's dialog to show, then types text into the box with
// the first of the given ids it has and presses the button; while the dialog
// stays open it does so again every two seconds, for a press that came while
// the dialog was still setting itself up goes unheard, and the dialog would
// wait for its user for good. False when no dialog showed, or none closed,
// within a minute.
bool answer_dialog(const std::wstring &text, const int *box_ids, int box_count, int button) {
    HWND pressed = nullptr;
    int since_press = 0;
    for (int step = 0; step < 1200; step += 1) {
        if (pressed && !IsWindow(pressed)) return true;
        DialogSearch search = {GetCurrentProcessId(), nullptr};
        EnumWindows(find_dialog, (LPARAM)&search);
        if (search.found && (search.found != pressed || since_press >= 40)) {
            Sleep(300); // let it finish filling itself in
            for (int i = 0; i < box_count && !text.empty(); i += 1) {
                HWND box = GetDlgItem(search.found, box_ids[i]);
                if (box) {
                    SendMessageW(box, WM_SETTEXT, 0, (LPARAM)text.c_str());
                    break;
                }
            }
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            pressed = search.found;
            since_press = 0;
        }
        Sleep(50);
        since_press += 1;
    }
    return false;
}

std::string utf8(const fs::path &path) { return path.generic_u8string(); }

class Win32Dialogs : public testing::Test {
protected:
    std::string scratch;
    fs::path folder;
    void SetUp() override {
        scratch = make_scratch_folder("tarvish_dialogs");
        ASSERT_FALSE(scratch.empty());
        folder = fs::u8path(scratch);
        for (const char *name : {u8"deck é.png", "a.txt", "b.txt"}) std::ofstream(folder / fs::u8path(name)) << name;
    }
    void TearDown() override { remove_scratch_folder(scratch); }
};

const int FILE_BOXES[] = {FILE_NAME_COMBO, FILE_NAME_EDIT};

TEST_F(Win32Dialogs, ChosenFileComesBackWithForwardSlashes) {
    std::string initial_text = utf8(folder);
    Str initial = {(i64)initial_text.size(), (char *)initial_text.c_str()};
    Str chosen = {};
    std::atomic<bool> answered{false};
    // Only the name: the dialog shows the initial folder.
    std::thread user([&] { answered = answer_dialog(fs::u8path(u8"deck é.png").wstring(), FILE_BOXES, 2, IDOK); });
    int result = os_open_file_dialog(&chosen, &initial, 0);
    user.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    std::string expected = utf8(folder / fs::u8path(u8"deck é.png"));
    EXPECT_EQ(expected, std::string(chosen.data, (size_t)chosen.len));
    EXPECT_EQ(0, chosen.data[chosen.len]);
    EXPECT_EQ(std::string::npos, std::string(chosen.data).find('\\'));
    os_free_str(&chosen);
}

TEST_F(Win32Dialogs, SeveralChosenFilesAreEveryPath) {
    std::string initial_text = utf8(folder);
    Str initial = {(i64)initial_text.size(), (char *)initial_text.c_str()};
    Str chosen = {};
    std::thread user([&] { answer_dialog(L"\"a.txt\" \"b.txt\"", FILE_BOXES, 2, IDOK); });
    int result = os_open_file_dialog(&chosen, &initial, 1);
    user.join();
    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    std::string expected = utf8(folder / "a.txt") + std::string(1, '\0') + utf8(folder / "b.txt");
    EXPECT_EQ(expected, std::string(chosen.data, (size_t)chosen.len));
    EXPECT_EQ(0, chosen.data[chosen.len]);
    os_free_str(&chosen);
}

TEST_F(Win32Dialogs, CancelLeavesTheResultAlone) {
    char untouched[] = "before";
    Str out = {6, untouched};
    std::thread user([&] { answer_dialog(L"", FILE_BOXES, 0, IDCANCEL); });
    int result = os_open_file_dialog(&out, nullptr, 0);
    user.join();
    EXPECT_EQ(1, result);
    EXPECT_EQ(untouched, out.data);
    EXPECT_EQ(6, out.len);

    std::thread chooser_user([&] { answer_dialog(L"", FILE_BOXES, 0, IDCANCEL); });
    EXPECT_EQ(1, os_browse_for_folder(&out));
    chooser_user.join();
    EXPECT_EQ(untouched, out.data);
}

TEST_F(Win32Dialogs, ChosenFolderEndsInASlashCounted) {
    // The chooser opens with the desktop selected; OK takes it.
    Str chosen = {};
    std::thread user([&] { answer_dialog(L"", FILE_BOXES, 0, IDOK); });
    int result = os_browse_for_folder(&chosen);
    user.join();
    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, chosen.data);
    Str desktop = os_get_desktop_directory();
    ASSERT_NE(nullptr, desktop.data);
    std::string expected = std::string(desktop.data, (size_t)desktop.len) + "/";
    EXPECT_EQ((i64)expected.size() + 1, chosen.len) << "the zero byte is counted";
    EXPECT_EQ(expected, std::string(chosen.data));
    os_free_str(&chosen);
}

} // namespace
