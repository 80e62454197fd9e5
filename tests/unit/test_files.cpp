// Tests of the file operations, each in a scratch folder of its own.
#include "base/base_file.h"
#include "base/base_memory.h"
#include "file_fixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// Checks the contents, the length and the size of the block behind them. A file that could be read
// gives non-null data even when it is empty, so null data means failure and a len of 0 alone does
// not.
TEST_F(BaseFiles, ReadEntireFileBlockSizes) {
    struct Case {
        i32 size;
        u32 block;
    };
    // Each row fits size + 1 + (size + 1) % 64. A size of 62 gives 63 + 63 = 126, while 63 gives
    // 64 + 0 = 64, so the block does not grow steadily with the file. The sizes sit on both sides
    // of the multiples of 64.
    const Case cases[] = {{0, 2}, {1, 4}, {62, 126}, {63, 64}, {64, 66}, {127, 128}, {1000, 1042}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        std::string text;
        for (i32 i = 0; i < c.size; i += 1) text.push_back((char)('a' + i % 26));
        make_file("f", text);
        Str contents = os_read_entire_file(as_str(path("f")));
        ASSERT_NE(contents.data, nullptr);
        EXPECT_EQ(contents.len, c.size);
        EXPECT_EQ(os_alloc_size(contents.data), c.block);
        EXPECT_EQ(std::string(contents.data, (size_t)contents.len), text);
        // The rest of the block is zero, and each row has at least one such byte, so text read
        // this way can also be used as a C string.
        for (u32 i = (u32)c.size; i < c.block; i += 1) ASSERT_EQ(contents.data[i], 0) << "byte " << i;
        os_free_file_contents(&contents);
        EXPECT_EQ(contents.data, nullptr);
        EXPECT_EQ(contents.len, 0);
    }
}

// A missing file, a directory and a path below a missing folder fail alike, and none of them
// reports through last_error. A caller has to look at data, since last_error may still hold an
// older failure.
TEST_F(BaseFiles, UnreadablePathsGiveEmptyAndKeepLastError) {
    make_directory("dir");
    const std::string cases[] = {path("missing"), path("dir"), path("missing/below")};
    for (const std::string &name : cases) {
        // Set again for each path, so that a call which clears or replaces the error shows up
        // under its own name.
        last_error.code = 1234;
        strcpy(last_error.text, "earlier");
        Str contents = os_read_entire_file(as_str(name));
        EXPECT_EQ(contents.data, nullptr) << name;
        EXPECT_EQ(contents.len, 0) << name;
        EXPECT_EQ(last_error.code, 1234u) << name;
        EXPECT_STREQ(last_error.text, "earlier") << name;
    }
}

TEST_F(BaseFiles, FileTooLargeForBlockIsRejected) {
    // Its block would pass 2^32 bytes.
    if (!make_sparse_file(path("huge"), 0xFFFFFFFFll)) GTEST_SKIP() << "no sparse files here";
    // One byte more than 0xFFFFFFFF is 2^32, which a u32 block size cannot hold. Unlike the
    // unreadable paths above, this refusal does set last_error.
    Str contents = os_read_entire_file(as_str(path("huge")));
    EXPECT_EQ(contents.data, nullptr);
    EXPECT_EQ(contents.len, 0);
    EXPECT_EQ(last_error.code, SYSTEM_FILE_TOO_LARGE);
}

TEST_F(BaseFiles, WriteEntireFileKeepsLongerTail) {
    make_file("f", "abcdefghijklmnopqrst");
    // Writing 10 bytes over 20 replaces the first ten and does not truncate, so the old
    // "klmnopqrst" stays. A caller who wants just the new bytes must also set the file size.
    EXPECT_EQ(os_write_entire_file(as_str(path("f")), 10, "0123456789"), FILE_OK);
    EXPECT_EQ(contents_of("f"), "0123456789klmnopqrst");
}

TEST_F(BaseFiles, WriteEntireFileCreates) {
    EXPECT_EQ(os_write_entire_file(as_str(path("new")), 3, "abc"), FILE_OK);
    EXPECT_EQ(contents_of("new"), "abc");

    // The file itself is created when absent, but not the folder above it.
    EXPECT_EQ(os_write_entire_file(as_str(path("missing/new")), 3, "abc"), FILE_OPEN_FAILED);
}

TEST_F(BaseFiles, ReadFileAt) {
    make_file("f", "0123456789");
    struct Case {
        i64 offset;
        u32 count;
        std::string expected;
    };
    // A negative offset reads from the start. Reading past the end is no error: offset 8 with
    // count 4 finds two bytes, and offset 20 finds none, yet both return FILE_OK.
    const Case cases[] = {
        {0, 4, "0123"}, {-5, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89??"}, {20, 2, "??"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        // The question marks show which bytes the read left alone; the result code does not tell a
        // short read from a full one.
        std::string buffer(c.count, '?');
        EXPECT_EQ(os_read_file_at(as_str(path("f")), c.offset, c.count, &buffer[0]), FILE_OK);
        EXPECT_EQ(buffer, c.expected);
    }
    char buffer[4];
    EXPECT_EQ(os_read_file_at(as_str(path("missing")), 0, 4, buffer), FILE_OPEN_FAILED);
}

TEST_F(BaseFiles, WriteFileAt) {
    make_file("f", "0123456789");
    EXPECT_EQ(os_write_file_at(as_str(path("f")), 4, 2, "ab"), FILE_OK);
    EXPECT_EQ(contents_of("f"), "0123ab6789");
    // Writing refuses a negative offset, where reading takes it as 0, and the file stays as it
    // was.
    EXPECT_EQ(os_write_file_at(as_str(path("f")), -1, 2, "ab"), FILE_SEEK_FAILED);
    EXPECT_EQ(contents_of("f"), "0123ab6789");

    EXPECT_EQ(os_write_file_at(as_str(path("new")), 2, 1, "x"), FILE_OK);
    // The gap before offset 2 reads as zeros. The length 3 is given because a std::string made
    // from the bare literal would end at the first zero.
    EXPECT_EQ(contents_of("new"), std::string("\0\0x", 3));
    EXPECT_EQ(os_write_file_at(as_str(path("missing/new")), 0, 1, "x"), FILE_OPEN_FAILED);
}

TEST_F(BaseFiles, SizesAndExistence) {
    make_file("f", "12345");
    make_directory("dir");
    struct Case {
        const char *name;
        i64 size;
        bool file_exists, path_exists;
    };
    // A size of -1 stands for a directory as well as for a missing path; os_path_exists tells the
    // two apart.
    const Case cases[] = {{"f", 5, true, true}, {"dir", -1, false, true}, {"missing", -1, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os_get_file_size(as_str(path(c.name))), c.size);
        EXPECT_EQ(os_file_exists(as_str(path(c.name))), c.file_exists);
        EXPECT_EQ(os_path_exists(as_str(path(c.name))), c.path_exists);
    }
}

TEST_F(BaseFiles, CanCreateFileInAFolderLeavesItAsItWas) {
    make_file("f", "12345");
    make_directory("dir");
    EXPECT_TRUE(os_can_create_file_in(as_str(folder)));
    EXPECT_TRUE(os_can_create_file_in(as_str(folder + "/"))); // as the program folder is given
    EXPECT_TRUE(os_can_create_file_in(as_str(path("dir"))));
    EXPECT_FALSE(os_can_create_file_in(as_str(path("missing"))));
    EXPECT_FALSE(os_can_create_file_in(Str{}));
    // Listing the folder afterwards shows that the probe left no file and removed none. The names
    // are sorted because directory_iterator promises no order.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "f"})) << "the question left something behind";
}

TEST_F(BaseFiles, SetFileSize) {
    make_file("f", "0123456789");
    EXPECT_EQ(os_set_file_size(as_str(path("f")), 4), FILE_OK);
    EXPECT_EQ(contents_of("f"), "0123");
    EXPECT_EQ(os_set_file_size(as_str(path("f")), 6), FILE_OK);
    // Growing again fills with zeros; the "45" cut off before does not come back.
    EXPECT_EQ(contents_of("f"), std::string("0123\0\0", 6));
    EXPECT_EQ(os_set_file_size(as_str(path("f")), -1), FILE_SEEK_FAILED);
    EXPECT_EQ(os_set_file_size(as_str(path("missing")), 4), FILE_OPEN_FAILED);
    // Setting a size does not create the file, unlike the two write functions.
    EXPECT_FALSE(os_path_exists(as_str(path("missing"))));
}

TEST_F(BaseFiles, CopyReplacesDestination) {
    make_file("source", "new");
    // Longer than the source, so a copy that failed to truncate would leave a visible tail.
    make_file("destination", "older and longer");
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(path("destination"))), 0);
    EXPECT_EQ(contents_of("destination"), "new");
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(path("fresh"))), 0);
    EXPECT_EQ(contents_of("fresh"), "new");
    EXPECT_EQ(contents_of("source"), "new");

    EXPECT_EQ(os_copy_file(as_str(path("missing")), as_str(path("other"))), 1);
    // A failed copy must not leave an empty destination behind.
    EXPECT_FALSE(os_path_exists(as_str(path("other"))));
    // Onto itself: refused rather than emptying the file.
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(folder + "/./source")), 1);
    EXPECT_EQ(contents_of("source"), "new");
}

// The counterpart of the copy: an existing destination makes the move fail with 1, and both files
// keep their contents.
TEST_F(BaseFiles, MoveNeverReplaces) {
    make_file("a", "first");
    make_file("b", "second");
    EXPECT_EQ(os_move_file(as_str(path("a")), as_str(path("b"))), 1);
    EXPECT_EQ(contents_of("a"), "first");
    EXPECT_EQ(contents_of("b"), "second");

    EXPECT_EQ(os_move_file(as_str(path("a")), as_str(path("c"))), 0);
    EXPECT_FALSE(os_path_exists(as_str(path("a"))));
    EXPECT_EQ(contents_of("c"), "first");
    EXPECT_EQ(os_move_file(as_str(path("a")), as_str(path("d"))), 1);
}

TEST_F(BaseFiles, DeleteFile) {
    make_file("f", "x");
    make_directory("dir");
    EXPECT_EQ(os_delete_file(as_str(path("f"))), 0);
    EXPECT_FALSE(os_path_exists(as_str(path("f"))));
    // Deleting a file that is already gone is a failure, whereas removing a missing directory
    // below counts as success.
    EXPECT_EQ(os_delete_file(as_str(path("f"))), 1);
    EXPECT_EQ(os_delete_file(as_str(path("dir"))), 1);
    EXPECT_TRUE(is_directory("dir"));
}

TEST_F(BaseFiles, MakeAndRemoveDirectory) {
    make_file("f", "x");
    EXPECT_EQ(os_make_directory(as_str(path("dir"))), 0);
    EXPECT_TRUE(is_directory("dir"));
    EXPECT_EQ(os_make_directory(as_str(path("dir"))), 0);
    // The result is 0 when the name is taken, even by a plain file, so 0 does not prove that a
    // directory is there.
    EXPECT_EQ(os_make_directory(as_str(path("f"))), 0);
    EXPECT_EQ(contents_of("f"), "x");
    EXPECT_EQ(os_make_directory(as_str(path("missing/dir"))), 1);

    EXPECT_EQ(os_remove_directory(as_str(path("missing"))), 0);
    make_file("dir/inside", "y");
    // A directory with something in it is refused and kept; nothing is removed recursively.
    EXPECT_EQ(os_remove_directory(as_str(path("dir"))), 1);
    EXPECT_TRUE(is_directory("dir"));
    ASSERT_TRUE(std::filesystem::remove(path("dir/inside")));
    EXPECT_EQ(os_remove_directory(as_str(path("dir"))), 0);
    EXPECT_FALSE(os_path_exists(as_str(path("dir"))));
}

namespace {

struct ListedEntry {
    std::string name;
    u64 size;
    bool is_directory;
    // Ordering by name is enough, as names within one directory are unique; equality compares all
    // the fields.
    bool operator<(const ListedEntry &other) const { return name < other.name; }
    bool operator==(const ListedEntry &other) const {
        return name == other.name && size == other.size && is_directory == other.is_directory;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListedEntry.
void PrintTo(const ListedEntry &entry, std::ostream *out) {
    *out << entry.name << " (" << entry.size << (entry.is_directory ? ", directory)" : ")");
}

// The callback takes no context argument, so the entries are gathered in a global that list_sorted
// empties before each listing.
std::vector<ListedEntry> listed;

void collect_entry(Str *name, u64 size, bool is_directory) {
    EXPECT_EQ(name->data[name->len], 0);
    listed.push_back({std::string(name->data, (size_t)name->len), size, is_directory});
}

std::vector<ListedEntry> list_sorted(Str directory) {
    listed.clear();
    os_list_directory(directory, collect_entry);
    std::sort(listed.begin(), listed.end());
    return listed;
}

} // namespace

TEST_F(BaseFiles, ListDirectory) {
    make_file("abc", "123");
    make_file("empty", "");
    make_directory("sub");
    make_file("sub/deeper", "not listed");
    // Directories are listed with size 0, and the contents of "sub" do not appear.
    const std::vector<ListedEntry> expected = {{"abc", 3, false}, {"empty", 0, false}, {"sub", 0, true}};

    // The name is taken by its len, whatever follows it.
    const std::string with_slash = folder + "/", untrimmed = folder + "/sub";
    // The third name points at "folder/sub" but has the len of the folder alone, so reading on to
    // the zero byte would list the wrong directory.
    const Str names[] = {as_str(folder), as_str(with_slash), Str{(i64)folder.size(), (char *)untrimmed.c_str()}};
    for (const Str &name : names) {
        SCOPED_TRACE(std::string(name.data, (size_t)name.len));
        EXPECT_EQ(list_sorted(name), expected);
    }
    EXPECT_TRUE(list_sorted(as_str(path("missing"))).empty());
    EXPECT_TRUE(list_sorted(Str{}).empty());
    // Without a callback the call just has to return.
    os_list_directory(as_str(folder), nullptr);
}

TEST_F(BaseFiles, PathWithoutDataFailsEverything) {
    make_file("f", "x");
    // The len of 5 makes sure that the functions test data itself and do not rely on an empty
    // length.
    const Str none = {5, nullptr};
    const Str file = as_str(path("f"));
    char buffer[4];
    EXPECT_EQ(os_read_entire_file(none).data, nullptr);
    EXPECT_EQ(os_write_entire_file(none, 1, "x"), FILE_OPEN_FAILED);
    EXPECT_EQ(os_read_file_at(none, 0, 1, buffer), FILE_OPEN_FAILED);
    EXPECT_EQ(os_write_file_at(none, 0, 1, "x"), FILE_OPEN_FAILED);
    EXPECT_EQ(os_get_file_size(none), -1);
    EXPECT_FALSE(os_file_exists(none));
    EXPECT_FALSE(os_path_exists(none));
    EXPECT_EQ(os_copy_file(none, file), 1);
    EXPECT_EQ(os_copy_file(file, none), 1);
    EXPECT_EQ(os_delete_file(none), 1);
    EXPECT_EQ(os_move_file(none, file), 1);
    EXPECT_EQ(os_move_file(file, none), 1);
    EXPECT_EQ(os_set_file_size(none, 0), FILE_OPEN_FAILED);
    EXPECT_EQ(os_make_directory(none), 1);
    EXPECT_EQ(os_remove_directory(none), 1);
    // The failed copies and moves above, with this file on either side, have neither emptied nor
    // removed it.
    EXPECT_EQ(contents_of("f"), "x");
}
