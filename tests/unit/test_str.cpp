// Tests of UTF-8/UTF-16 conversion, the Str helpers, paths beside the program
// and the process facts that are strings.
#include "base/base_file.h"
#include "base/base_memory.h"
#include "base/base_str.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <filesystem>
#include <string>
#include <vector>

// Runs the UTF-8/UTF-16 converters, the string helpers and the functions that describe the running
// program, and compares each result with known text or with what the C runtime and std::filesystem
// report. The converters are driven from tables, first through the counting call and then through
// the variant that allocates its result. Ownership differs between the groups: converted, copied
// and joined strings are freed by the test that asked for them, while the program directory, file
// name and command line are shared cached strings and are never freed here.
static std::string str_text(Str s) {
    return s.data ? std::string(s.data, (size_t)s.len) : std::string();
}

// The program's name as the C runtime took it from the command line.
static std::string invoked_program_name() {
#ifdef _WIN32
    return __argv[0];
#else
    return program_invocation_name;
#endif
}

namespace {

// One conversion case. utf16 lists the expected units without the terminating zero, so its size is
// the count the converter must return.
struct Utf8Case {
    const char *what;
    const char *utf8;
    std::vector<u16> utf16;
};

// Malformed input yields 0xFFFD once per maximal broken piece, not once per string. F0 9F 82 is a
// valid start cut short by 'x', so it gives one; in E0 80 AF the 80 cannot follow E0, so each of
// the three bytes gives its own. The surrogate pair case is U+1F0A1: less 0x10000 it is 0xF0A1,
// whose upper bits 0x3C give 0xD83C and whose low ten bits 0xA1 give 0xDCA1.
const Utf8Case UTF8_CASES[] = {
    {"empty", "", {}},
    {"ascii", "C:/a b", {'C', ':', '/', 'a', ' ', 'b'}},
    {"two-byte", "\xC3\xA9", {0x00E9}},
    {"three-byte", "\xE2\x82\xAC", {0x20AC}},
    {"four-byte becomes a surrogate pair", "a\xF0\x9F\x82\xA1z", {'a', 0xD83C, 0xDCA1, 'z'}},
    {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    {"stray continuation bytes", "\x80\xBF", {0xFFFD, 0xFFFD}},
    {"invalid lead bytes", "\xC0\xC1\xF5\xFF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"overlong two-byte", "\xC0\xAF", {0xFFFD, 0xFFFD}},
    {"overlong three-byte", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"truncated sequence is one replacement", "\xF0\x9F\x82x", {0xFFFD, 'x'}},
    {"truncated at the end", "a\xE2\x82", {'a', 0xFFFD}},
    {"maximal subparts",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {0x61, 0xFFFD, 0xFFFD, 0xFFFD, 0x62, 0xFFFD, 0x63, 0xFFFD, 0xFFFD, 0x64}},
};

} // namespace

TEST(BaseStrUtf8ToUtf16, Table) {
    for (const Utf8Case &c : UTF8_CASES) {
        SCOPED_TRACE(c.what);
        // With no buffer and capacity 0 the call only counts. The ASSERT that follows also keeps
        // out[count] inside the vector below.
        i32 count = utf8_to_utf16(c.utf8, nullptr, 0);
        ASSERT_EQ(count, (i32)c.utf16.size());
        // The extra last unit is a guard: it must still hold 0x5555 after a conversion given
        // exactly count units.
        std::vector<u16> out(c.utf16.size() + 1, 0x5555);
        EXPECT_EQ(utf8_to_utf16(c.utf8, out.data(), count), count);
        EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + count), c.utf16);
        EXPECT_EQ(out[count], 0x5555) << "wrote past the units asked for";

        i32 units = -1;
        u16 *heap = os_utf8_to_utf16(c.utf8, &units);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(units, count);
        EXPECT_EQ(std::vector<u16>(heap, heap + units), c.utf16);
        EXPECT_EQ(heap[units], 0);
        // The allocated form ends in two zero units, and neither is included in units.
        EXPECT_EQ(heap[units + 1], 0);
        os_free(heap);
    }
}

TEST(BaseStrUtf8ToUtf16, StopsWritingAtCapacity) {
    u16 out[4] = {1, 1, 1, 1};
    // The return value is the full length needed, 6, even though only two units fit, so a caller
    // can detect truncation by comparing it with the capacity.
    EXPECT_EQ(utf8_to_utf16("abcdef", out, 2), 6);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 1);
}

TEST(BaseStrUtf16ToUtf8, Table) {
    // An unpaired surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and the unit after it is
    // still converted on its own: 0xD800 followed by 'a' keeps the 'a'.
    struct Case {
        const char *what;
        std::vector<u16> utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"ascii", {'r', 'u', 'n'}, "run"},
        {"two-byte", {0x00E9}, "\xC3\xA9"},
        {"three-byte", {0x20AC}, "\xE2\x82\xAC"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0xD800, 'a'}, "\xEF\xBF\xBD" "a"},
        {"high surrogate at the end", {'a', 0xDBFF}, "a\xEF\xBF\xBD"},
        {"lone low surrogate", {0xDC00}, "\xEF\xBF\xBD"},
        {"pair in the wrong order", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u16> input = c.utf16;
        // The converter takes no input length and stops at a zero unit, so the terminator must be
        // appended before the call.
        input.push_back(0);
        i32 count = utf16_to_utf8(input.data(), nullptr, 0);
        EXPECT_EQ(count, (i32)c.utf8.size());

        Str converted = os_utf16_to_utf8(input.data());
        ASSERT_NE(converted.data, nullptr);
        EXPECT_EQ(str_text(converted), c.utf8);
        EXPECT_EQ(converted.data[converted.len], 0);
        os_free_str(&converted);
    }
}

TEST(BaseStrUtf16ToUtf8, RoundTripsWellFormedText) {
    // Mixes one-, two-, three- and four-byte sequences. Only well-formed text can survive the
    // round trip, since broken input is replaced.
    const char *text = "Karten \xE2\x99\xA0\xE2\x99\xA5 \xF0\x9F\x82\xA1 \xC3\xBC";
    u16 *utf16 = os_utf8_to_utf16(text, nullptr);
    Str back = os_utf16_to_utf8(utf16);
    EXPECT_STREQ(back.data, text);
    os_free(utf16);
    os_free_str(&back);
}

TEST(BaseStr, FreeStrEmptiesIt) {
    Str owned = str_copy("abc", 3);
    os_free_str(&owned);
    EXPECT_EQ(owned.len, 0);
    EXPECT_EQ(owned.data, nullptr);

    // Freeing a Str that owns nothing is allowed and leaves it empty.
    Str empty = {};
    os_free_str(&empty);
    EXPECT_EQ(empty.len, 0);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(BaseStr, CopyTakesLenBytesAndTerminates) {
    Str copy = str_copy("abcdef", 3);
    ASSERT_NE(copy.data, nullptr);
    EXPECT_EQ(copy.len, 3);
    EXPECT_STREQ(copy.data, "abc");
    // Three bytes of text plus the terminator.
    EXPECT_EQ(os_alloc_size(copy.data), 4u);
    os_free_str(&copy);

    // A zero-length copy still allocates its terminator, which keeps it distinct from the null
    // data returned for a negative length.
    Str nothing = str_copy("", 0);
    ASSERT_NE(nothing.data, nullptr);
    EXPECT_EQ(nothing.data[0], 0);
    os_free_str(&nothing);

    EXPECT_EQ(str_copy("abc", -1).data, nullptr);
}

TEST(BaseStr, ForwardSlashesWithinLen) {
    char text[] = "C:\\Games\\Cards\\run.exe";
    // Fifteen bytes reach just through the third backslash, at index 14; one fewer would leave
    // that one unchanged.
    str_use_forward_slashes(Str{15, text});
    EXPECT_STREQ(text, "C:/Games/Cards/run.exe");
    str_use_forward_slashes(Str{0, nullptr});
}

TEST(BaseStr, LenWithoutTrailingSpaces) {
    // The first case keeps 7 + 2 + 2 + 3 + 1 = 15 bytes: inner runs of blanks count, and only the
    // final three are dropped.
    struct Case {
        const char *text;
        i64 expected;
    };
    const Case cases[] = {
        {"run.exe  -a   b   ", 15},
        {"   ", 0},
        {"", 0},
        {"a", 1},
        {"a\t", 2},   // only code 32 is cut
        {"a \t ", 3},
        {" a", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str_len_without_trailing_spaces(c.text, (i64)strlen(c.text)), c.expected) << '"' << c.text << '"';
    }
}

TEST(BaseStrProcess, ProgramDirectoryAndFileName) {
    Str directory = os_get_program_directory();
    Str file_name = os_get_program_file_name();
    ASSERT_NE(directory.data, nullptr);
    ASSERT_NE(file_name.data, nullptr);
    ASSERT_GT(directory.len, 0);
    // u8path reads the bytes as UTF-8; a plain path built from char would use the system code page
    // on Windows.
    EXPECT_TRUE(std::filesystem::u8path(directory.data).is_absolute()) << directory.data;
    EXPECT_EQ(strchr(directory.data, '\\'), nullptr) << "separators are '/'";
    EXPECT_EQ(directory.data[directory.len - 1], '/');
    EXPECT_EQ(directory.data[directory.len], 0);
    EXPECT_EQ(file_name.data[file_name.len], 0);
    EXPECT_EQ(strchr(file_name.data, '/'), nullptr);

    // The invoked name may carry a relative or absolute directory, so only its last component is
    // compared.
    EXPECT_EQ(str_text(file_name), std::filesystem::path(invoked_program_name()).filename().string());

    // No separator is added because the directory already ends in '/'.
    std::string full = str_text(directory) + str_text(file_name);
    EXPECT_TRUE(os_file_exists(Str{(i64)full.size(), (char *)full.c_str()})) << full;

    // Equal pointers show that repeated calls return the same storage, so callers must not free
    // it.
    EXPECT_EQ(os_get_program_directory().data, directory.data) << "not cached";
    EXPECT_EQ(os_get_program_file_name().data, file_name.data) << "not cached";
}

TEST(BaseStrProcess, CommandLineStartsWithProgramAndHasNoTrailingBlank) {
    Str line = os_get_command_line();
    ASSERT_NE(line.data, nullptr);
    EXPECT_EQ(line.data[line.len], 0);
    EXPECT_EQ((i64)strlen(line.data), line.len) << "arguments are joined by blanks";
    // The system may quote the program's name.
    std::string text = str_text(line);
    // Drops an opening quote so that the rfind at position 0 below works as a prefix test.
    if (!text.empty() && text[0] == '"') text.erase(0, 1);
    EXPECT_EQ(text.rfind(invoked_program_name(), 0), 0u) << str_text(line);
    if (line.len > 0) {
        EXPECT_NE(line.data[line.len - 1], ' ');
    }
    EXPECT_EQ(os_get_command_line().data, line.data) << "not cached";
}

TEST(BaseStrProcess, MakeProgramPath) {
    Str directory = os_get_program_directory();
    // The end piece has text after it: only its len ends the list.
    const Str pieces[] = {STR_LIT("configs/"), STR_LIT("x.txt"), Str{0, (char *)"end"}, STR_LIT("ignored")};
    Str path = os_make_program_path(pieces);
    ASSERT_NE(path.data, nullptr);
    // "configs/" adds 8 bytes and "x.txt" adds 5; the pieces from the zero-length one onward add
    // nothing.
    EXPECT_EQ(path.len, directory.len + 13);
    EXPECT_EQ(str_text(path), str_text(directory) + "configs/x.txt");
    EXPECT_EQ(path.data[path.len], 0);
    os_free_str(&path);

    Str beside = program_file_path(STR_LIT("remember.state"));
    EXPECT_EQ(str_text(beside), str_text(directory) + "remember.state");
    EXPECT_EQ(beside.data[beside.len], 0);
    os_free_str(&beside);
}
