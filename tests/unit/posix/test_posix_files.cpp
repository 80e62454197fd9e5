// File operations that only POSIX systems have: file modes, errno texts and
// moves between file systems.
#include "base/base_file.h"
#include "tests/unit/file_fixture.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>

TEST_F(BaseFiles, NewFileIsReadableByAllWritableByOwner) {
    mode_t old_mask = umask(0);
    EXPECT_EQ(os_write_entire_file(as_str(path("new")), 3, "abc"), FILE_OK);
    umask(old_mask);
    struct stat info;
    ASSERT_EQ(stat(path("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(BaseFiles, MoveToAnotherFileSystem) {
    char pattern[] = "/dev/shm/tarvish_move_XXXXXX";
    struct stat here, there;
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    other_folder = pattern;
    const std::string other = pattern;
    ASSERT_EQ(stat(folder.c_str(), &here), 0);
    ASSERT_EQ(stat(other.c_str(), &there), 0);
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system as /tmp";
    make_file("a", "first");
    make_file("b", "second");
    const std::string taken = other + "/taken", moved = other + "/moved";
    ASSERT_EQ(os_write_entire_file(as_str(taken), 5, "there"), FILE_OK);

    EXPECT_EQ(os_move_file(as_str(path("a")), as_str(taken)), 1);
    EXPECT_EQ(contents_of("a"), "first");
    EXPECT_EQ(os_move_file(as_str(path("b")), as_str(moved)), 0);
    EXPECT_FALSE(os_path_exists(as_str(path("b"))));
    Str contents = os_read_entire_file(as_str(moved));
    EXPECT_STREQ(contents.data, "second");
    os_free_file_contents(&contents);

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
    EXPECT_EQ(text.data, last_error.text);
    EXPECT_EQ(text.len, (i64)strlen(strerror(ENOENT)));

    errno = 0;
    os_record_last_error();
    EXPECT_EQ(last_error.code, 0u);
    EXPECT_EQ(last_error.text[0], 0);
    EXPECT_EQ(os_get_last_error_text().data, nullptr);
}
