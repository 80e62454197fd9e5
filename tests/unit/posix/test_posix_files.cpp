// File operations that only POSIX systems have: file modes, copies that fail
// half way, links and devices, errno texts and moves between file systems.
#include "base/base_file.h"
#include "tests/unit/file_fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Checks creating, copying and moving files and recording errno against what the system itself
// reports. The BaseFiles cases build small files in the fixture's folder, call one operation, then
// look at contents, mode bits and the names left behind. A refused or failed operation must return
// 1 and leave the old files as they were.
const u32 SYSTEM_FILE_TOO_LARGE = EFBIG;

// ftruncate sets the length without writing data, so a huge file takes almost no disk space.
// O_EXCL makes the call fail when the path already exists.
bool make_sparse_file(const std::string &path, i64 size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    bool made = ftruncate(fd, (off_t)size) == 0;
    close(fd);
    return made;
}
#include <unistd.h>

#include <filesystem>

TEST_F(BaseFiles, NewFileIsReadableByAllWritableByOwner) {
    // With a common mask of 022, a file created as 0666 would also end up 0644; a zero mask shows
    // the mode really asked for. The mask belongs to the whole process, so it is restored before
    // an ASSERT can leave the test.
    mode_t old_mask = umask(0);
    EXPECT_EQ(os_write_entire_file(as_str(path("new")), 3, "abc"), FILE_OK);
    umask(old_mask);
    struct stat info;
    ASSERT_EQ(stat(path("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Gives 0 when stat fails, so a missing file fails the comparisons with a real mode.
mode_t mode_of(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(BaseFiles, CopyKeepsThePermissionBits) {
    make_file("source", "#!/bin/sh\n");
    ASSERT_EQ(chmod(path("source").c_str(), 0751), 0);
    // At 16 bytes against the source's 10, an old tail left in place would show in the contents.
    make_file("older", "older and longer");
    ASSERT_EQ(chmod(path("older").c_str(), 0600), 0);
    for (const char *destination : {"fresh", "older"}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(path(destination))), 0);
        EXPECT_EQ(contents_of(destination), "#!/bin/sh\n");
        EXPECT_EQ(mode_of(path(destination)), 0751u);
    }
}

// Reading this process's memory at offset 0 fails once the copy has begun.
TEST_F(BaseFiles, FailedCopyLeavesNoPartialFileAndTheOldDestination) {
    make_file("older", "older");
    EXPECT_EQ(os_copy_file(as_str(std::string("/proc/self/mem")), as_str(path("fresh"))), 1);
    EXPECT_FALSE(os_path_exists(as_str(path("fresh"))));
    EXPECT_EQ(os_copy_file(as_str(std::string("/proc/self/mem")), as_str(path("older"))), 1);
    EXPECT_EQ(contents_of("older"), "older");
    // The whole folder is listed, so a temporary file under any name is noticed.
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"older"}) << "nothing half-copied stays behind";
}

TEST_F(BaseFiles, CopyWritesThroughALinkAndRefusesDevices) {
    make_file("source", "new");
    make_file("target", "old");
    // The relative target is resolved from the link's own folder, not the working directory.
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(path("link"))), 0);
    EXPECT_EQ(contents_of("target"), "new");
    struct stat info;
    // lstat describes the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(path("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";

    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(std::string("/dev/null"))), 1);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a device is never replaced by a file";
}

TEST_F(BaseFiles, MoveToAnotherFileSystem) {
    char pattern[] = "/dev/shm/tarvish_move_XXXXXX";
    struct stat here, there;
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    other_folder = pattern;
    const std::string other = pattern;
    ASSERT_EQ(stat(folder.c_str(), &here), 0);
    ASSERT_EQ(stat(other.c_str(), &there), 0);
    // On one file system a plain rename would do, and the move between devices would go untested.
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system as /tmp";
    make_file("a", "first");
    make_file("b", "second");
    ASSERT_EQ(chmod(path("b").c_str(), 0740), 0);
    const std::string taken = other + "/taken", moved = other + "/moved";
    ASSERT_EQ(os_write_entire_file(as_str(taken), 5, "there"), FILE_OK);

    EXPECT_EQ(os_move_file(as_str(path("a")), as_str(taken)), 1);
    EXPECT_EQ(contents_of("a"), "first");
    EXPECT_EQ(os_move_file(as_str(path("b")), as_str(moved)), 0);
    EXPECT_FALSE(os_path_exists(as_str(path("b"))));
    Str contents = os_read_entire_file(as_str(moved));
    EXPECT_STREQ(contents.data, "second");
    os_free_file_contents(&contents);
    EXPECT_EQ(mode_of(moved), 0740u) << "the moved file keeps its permission bits";

    Str taken_contents = os_read_entire_file(as_str(taken));
    EXPECT_STREQ(taken_contents.data, "there");
    os_free_file_contents(&taken_contents);
}

TEST(BaseLastError, RecordsErrnoAndItsText) {
    errno = ENOENT;
    os_record_last_error();
    EXPECT_EQ(last_error.code, (u32)ENOENT);
    EXPECT_STREQ(last_error.text, strerror(ENOENT));
    Str text = os_get_last_error_text();
    // Comparing pointers shows that the returned text shares last_error's storage.
    EXPECT_EQ(text.data, last_error.text);
    EXPECT_EQ(text.len, (i64)strlen(strerror(ENOENT)));

    // No error gives a null Str, not strerror's text for 0.
    errno = 0;
    os_record_last_error();
    EXPECT_EQ(last_error.code, 0u);
    EXPECT_EQ(last_error.text[0], 0);
    EXPECT_EQ(os_get_last_error_text().data, nullptr);
}
