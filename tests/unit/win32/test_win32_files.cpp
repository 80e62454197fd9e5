// File operations that only Win32 has: the sharing each opener allows, and
// the last error's text from the system's message table.
#include "base/base_file.h"
#include "tests/unit/file_fixture.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>
#include <winioctl.h>

#include <string>

// Sets up situations mostly through direct Win32 calls, then checks what the os_ file functions
// return and what is left on disk or in last_error. The sharing test keeps an OtherOpener alive
// around its calls; the error tests plant a code with SetLastError or a failing call before it is
// recorded. make_sparse_file stands outside the unnamed namespace, so other sources can link to
// it.
const u32 SYSTEM_FILE_TOO_LARGE = ERROR_FILE_TOO_LARGE;

// CREATE_NEW refuses an existing path, so true means that this call made the file and gave it the
// asked size.
bool make_sparse_file(const std::string &path, i64 size) {
    HANDLE file = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Marking the file sparse comes before moving the end: the range up to `size` then needs no
    // disk clusters, so even a huge file is cheap. The chain stops at the first step that fails.
    bool made = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
                SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}

namespace {

// Another program's open handle on a file, closed with the object.
struct OtherOpener {
    HANDLE file;
    // An open that fails leaves INVALID_HANDLE_VALUE in `file`, so the user of the object has to
    // check it first.
    OtherOpener(const std::string &path, DWORD access, DWORD share) {
        file = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~OtherOpener() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

TEST_F(BaseFiles, WhileAnotherOpenerHoldsTheFile) {
    const DWORD READ_WRITE = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        const char *what;
        DWORD access, share;
        bool can_read, can_measure, can_write;
    };
    const Case cases[] = {
        // A writer that allows nothing keeps everyone out.
        {"exclusive writer", GENERIC_WRITE, 0, false, false, false},
        // Readers share writing, so they read beside a writer that allows it;
        // a writer allows no other opener, so it never gets in beside one.
        {"writer sharing everything", GENERIC_WRITE, READ_WRITE | FILE_SHARE_DELETE, true, true, false},
        {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true, true, false},
        {"reader sharing everything", GENERIC_READ, READ_WRITE | FILE_SHARE_DELETE, true, true, false},
        // Asking for no data access conflicts with no one.
        {"attribute reader", 0, READ_WRITE | FILE_SHARE_DELETE, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_file("f", "0123456789");
        {
            // The inner block bounds this handle: it must be closed before contents_of reads the
            // file and before the next case makes it again, or an exclusive opener would block
            // them too.
            OtherOpener other(path("f"), c.access, c.share);
            ASSERT_NE(other.file, INVALID_HANDLE_VALUE);

            Str contents = os_read_entire_file(as_str(path("f")));
            EXPECT_EQ(contents.data != nullptr, c.can_read);
            if (contents.data) {
                EXPECT_STREQ(contents.data, "0123456789");
            }
            os_free_file_contents(&contents);
            char buffer[2] = {};
            EXPECT_EQ(os_read_file_at(as_str(path("f")), 1, 2, buffer), c.can_read ? FILE_OK : FILE_OPEN_FAILED);

            EXPECT_EQ(os_get_file_size(as_str(path("f"))), c.can_measure ? 10 : -1);
            EXPECT_EQ(os_file_exists(as_str(path("f"))), c.can_measure);

            i32 refused = c.can_write ? FILE_OK : FILE_OPEN_FAILED;
            // Where writing works, "0123456789" becomes "abc3456789", as the three bytes replace
            // only the start, and then "abc34x6789". Setting the size to the present 10 changes
            // nothing.
            EXPECT_EQ(os_write_entire_file(as_str(path("f")), 3, "abc"), refused);
            EXPECT_EQ(os_write_file_at(as_str(path("f")), 5, 1, "x"), refused);
            EXPECT_EQ(os_set_file_size(as_str(path("f")), 10), refused);
        }
        EXPECT_EQ(contents_of("f"), c.can_write ? "abc34x6789" : "0123456789");
    }
}

TEST_F(BaseFiles, CopyOntoItselfUnderOtherSpellingsKeepsIt) {
    make_file("source", "keep me");
    // A copy that emptied its target before reading the source would lose the text here, since
    // both paths name one file.
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(folder + "\\source")), 1);
    EXPECT_EQ(os_copy_file(as_str(path("source")), as_str(folder + "/../" +
                                                          std::filesystem::path(folder).filename().string() +
                                                          "/source")),
              1);
    EXPECT_EQ(contents_of("source"), "keep me");
}

TEST(BaseLastError, TextComesFromTheSystem) {
    ASSERT_FALSE(DeleteFileW(L"Z:\\no\\such\\folder\\file"));
    // Has to be read right after the failing call, since later system calls may replace the
    // thread's last error.
    DWORD code = GetLastError();
    ASSERT_NE(code, 0u);
    os_record_last_error();
    EXPECT_EQ(last_error.code, code);
    Str text = os_get_last_error_text();
    // The returned text is a view of the record's own buffer, which the next recording overwrites;
    // the comparison of two texts below therefore needs a std::string copy of the first.
    EXPECT_EQ(text.data, last_error.text);
    ASSERT_GT(text.len, 0);
    EXPECT_EQ(text.len, (i64)strlen(last_error.text));
    EXPECT_EQ(strstr(last_error.text, "system error"), nullptr) << "the system has a text for code " << code;

    // Two codes, two texts.
    std::string first = last_error.text;
    SetLastError(ERROR_ACCESS_DENIED);
    os_record_last_error();
    EXPECT_EQ(last_error.code, (u32)ERROR_ACCESS_DENIED);
    EXPECT_NE(first, last_error.text);

    // A code of no system message still gets a text that names it.
    SetLastError(0x20001234);
    os_record_last_error();
    // 0x20001234 is 536875572 in decimal. Bit 29 is set, which Windows keeps for application
    // codes, so no system message matches and the fallback wording appears.
    EXPECT_STREQ(last_error.text, "system error 536875572");

    SetLastError(0);
    os_record_last_error();
    EXPECT_EQ(last_error.code, 0u);
    EXPECT_EQ(last_error.text[0], 0);
    EXPECT_EQ(os_get_last_error_text().data, nullptr);
}

TEST_F(BaseFiles, WholeFileReadRecordsSuccessAsNoError) {
    make_file("f", "abc");
    // A stale system error is planted first: a read that recorded GetLastError after succeeding
    // could show this code rather than 0.
    SetLastError(ERROR_ACCESS_DENIED);
    Str contents = os_read_entire_file(as_str(path("f")));
    ASSERT_NE(contents.data, nullptr);
    EXPECT_EQ(last_error.code, 0u);
    EXPECT_EQ(os_get_last_error_text().data, nullptr);
    os_free_file_contents(&contents);
}

} // namespace
