// The directory watcher on real files: written files are reported by their
// names relative to the watched directory, other changes are not, and the
// watch ends when the directory goes away.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/os_shell.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine differs from Windows in three ways these tests meet: it watches the
// folders of a tree only once they are made during the watch, it reports a
// file made through it as modified, and it keeps every change for the next
// wait instead of dropping changes that overflow the buffer.
bool running_under_wine() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// What the watcher reported, shared with its thread. The callback has no
// context argument, so the record is a global.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> names;
    bool watcher_returned = false;
    bool hold_callback = false; // the callback waits while set
};
Reports reports;

void record_change(Str *name) {
    std::unique_lock<std::mutex> held(reports.lock);
    EXPECT_EQ(0, name->data[name->len]) << "a zero byte follows the name";
    reports.names.push_back(std::string(name->data, (size_t)name->len));
    reports.changed.notify_all();
    reports.changed.wait(held, [] { return !reports.hold_callback; });
}

void append_to(const fs::path &file) { std::ofstream(file, std::ios::app | std::ios::binary) << "x"; }

fs::path u8(const char *text) { return fs::u8path(text); }

// Watches folder on a thread of its own, as a program would.
struct Watcher {
    std::thread thread;
    std::string folder;
#ifdef _WIN32
    std::atomic<HANDLE> watching_thread{nullptr};
#endif
    Watcher(const std::string &watched, bool subtree) : folder(watched) {
        {
            std::lock_guard<std::mutex> held(reports.lock);
            reports.names.clear();
            reports.watcher_returned = false;
            reports.hold_callback = false;
        }
        thread = std::thread([this, subtree] {
#ifdef _WIN32
            HANDLE self = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            watching_thread = self;
#endif
            os_watch_directory_changes(Str{(i64)folder.size(), (char *)folder.c_str()}, subtree, record_change);
            std::lock_guard<std::mutex> held(reports.lock);
            reports.watcher_returned = true;
            reports.changed.notify_all();
        });
    }
    // Writes to file until the watcher reports name (the watch starts some
    // time after the thread); false when it never does.
    bool wait_for_write(const fs::path &file, const std::string &name) {
        for (int attempt = 0; attempt < 100; attempt += 1) {
            append_to(file);
            std::unique_lock<std::mutex> held(reports.lock);
            if (reports.changed.wait_for(held, 100ms, [&] {
                    return std::find(reports.names.begin(), reports.names.end(), name) != reports.names.end();
                })) {
                return true;
            }
        }
        return false;
    }
    // Makes the watch fail. Removing the watched directory does that on Linux;
    // Wine keeps waiting on a removed directory, so there its wait is cancelled.
    void stop() {
        remove_scratch_folder(folder);
#ifdef _WIN32
        while (!watching_thread) std::this_thread::sleep_for(1ms);
        CancelSynchronousIo(watching_thread);
#endif
    }
    bool wait_until_returned() {
        std::unique_lock<std::mutex> held(reports.lock);
        return reports.changed.wait_for(held, 10s, [] { return reports.watcher_returned; });
    }
    ~Watcher() {
        stop();
        if (wait_until_returned()) thread.join();
        else thread.detach();
#ifdef _WIN32
        if (watching_thread) CloseHandle(watching_thread);
#endif
    }
};

std::vector<std::string> reported() {
    std::lock_guard<std::mutex> held(reports.lock);
    return reports.names;
}

bool was_reported(const std::string &name) {
    std::vector<std::string> names = reported();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(DirectoryWatch, WrittenFilesInTheTree) {
    std::string folder = make_scratch_folder("tarvish_watch");
    fs::path root = u8(folder.c_str());
    fs::create_directories(root / "sub" / "deeper");
    for (const char *name : {"a.txt", "old.txt", "rename_me.txt", "sub/b.txt", "sub/deeper/c.txt"}) {
        append_to(root / u8(name));
    }
    {
        Watcher watcher(folder, true);
        ASSERT_TRUE(watcher.wait_for_write(root / "a.txt", "a.txt"));

        // Made, removed and renamed: no file was written.
        std::ofstream(root / "new.txt").close();
        fs::create_directory(root / "new_folder");
        fs::remove(root / "old.txt");
        fs::rename(root / "rename_me.txt", root / "renamed.txt");

        if (!running_under_wine()) {
            EXPECT_TRUE(watcher.wait_for_write(root / "sub" / "b.txt", "sub/b.txt"));
            EXPECT_TRUE(watcher.wait_for_write(root / "sub" / "deeper" / "c.txt", "sub/deeper/c.txt"));
        }
        EXPECT_TRUE(watcher.wait_for_write(root / u8(u8"naïve ü.txt"), u8"naïve ü.txt"));
        // A folder made during the watch is watched too.
        fs::create_directories(root / "later");
        EXPECT_TRUE(watcher.wait_for_write(root / "later" / "x.txt", "later/x.txt"));
        // A folder moved out of the tree no longer reports.
        fs::rename(root / "sub" / "deeper", root / ".." / (root.filename().string() + "_moved"));
        EXPECT_TRUE(watcher.wait_for_write(root / "end.txt", "end.txt"));

        if (!running_under_wine()) {
            EXPECT_FALSE(was_reported("new.txt"));
        }
        for (const char *quiet : {"new_folder", "old.txt", "rename_me.txt", "renamed.txt", "sub/deeper", ""}) {
            EXPECT_FALSE(was_reported(quiet)) << quiet;
        }
#ifndef _WIN32
        // Windows reports these folders as modified: their entries changed.
        EXPECT_FALSE(was_reported("sub"));
        EXPECT_FALSE(was_reported("later"));
#endif
        watcher.stop();
        EXPECT_TRUE(watcher.wait_until_returned());
    }
    remove_scratch_folder(folder + "_moved");
}

// Windows passes on the modification of a folder whose entries changed, as
// it does a file's; the inotify watcher reports written files alone.
TEST(DirectoryWatch, FoldersWhoseEntriesChanged) {
    if (running_under_wine()) GTEST_SKIP() << "Wine reports no folder as modified";
    std::string folder = make_scratch_folder("tarvish_watch");
    fs::path root = u8(folder.c_str());
    fs::create_directories(root / "box");
    {
        Watcher watcher(folder, true);
        ASSERT_TRUE(watcher.wait_for_write(root / "a.txt", "a.txt"));
        std::ofstream(root / "box" / "new.txt").close();
        EXPECT_TRUE(watcher.wait_for_write(root / "end.txt", "end.txt"));
#ifdef _WIN32
        EXPECT_TRUE(was_reported("box"));
#else
        EXPECT_FALSE(was_reported("box"));
#endif
    }
}

TEST(DirectoryWatch, WithoutSubtreeOnlyTheDirectory) {
    std::string folder = make_scratch_folder("tarvish_watch");
    fs::path root = u8(folder.c_str());
    fs::create_directories(root / "sub");
    append_to(root / "sub" / "b.txt");
    {
        Watcher watcher(folder, false);
        ASSERT_TRUE(watcher.wait_for_write(root / "a.txt", "a.txt"));
        append_to(root / "sub" / "b.txt");
        EXPECT_TRUE(watcher.wait_for_write(root / "end.txt", "end.txt"));
        EXPECT_FALSE(was_reported("sub/b.txt"));
        EXPECT_FALSE(was_reported("b.txt"));
    }
}

TEST(DirectoryWatch, ChangesTheSystemDroppedAreTold) {
    if (running_under_wine()) GTEST_SKIP() << "Wine drops no changes";
    std::string folder = make_scratch_folder("tarvish_watch");
    fs::path root = u8(folder.c_str());
    testing::internal::CaptureStdout();
    {
        Watcher watcher(folder, false);
        {
            std::lock_guard<std::mutex> held(reports.lock);
            reports.hold_callback = true;
        }
        ASSERT_TRUE(watcher.wait_for_write(root / "first.txt", "first.txt"));
        // While the callback is busy, far more changes than the system keeps.
        for (int i = 0; i < 20000; i += 1) append_to(root / ("file" + std::to_string(i % 500) + ".txt"));
        {
            std::lock_guard<std::mutex> held(reports.lock);
            reports.hold_callback = false;
            reports.changed.notify_all();
        }
        EXPECT_TRUE(watcher.wait_for_write(root / "end.txt", "end.txt"));
    }
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              output.find("* WARNING * os_watch_directory_changes: the system dropped changes; some were not "
                          "reported.\n"))
        << output;
}

TEST(DirectoryWatch, MissingDirectoryTellsAndReturns) {
    testing::internal::CaptureStdout();
    os_watch_directory_changes(STR_LIT("/no/such/folder/anywhere"), 1, record_change);
    fflush(stdout);
    EXPECT_EQ("ERROR: os_watch_directory_changes\n", testing::internal::GetCapturedStdout());
}

} // namespace
