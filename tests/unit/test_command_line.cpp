// One command line means the same program and arguments on every system: the
// layer's own split by the Windows rules, and what a real child receives
// (split by the system's C runtime on Windows, by the layer elsewhere).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_memory.h"
#include "child_program.h"
#include "os/os_process.h"

namespace {

struct SplitCase {
    const char *line;
    std::vector<std::string> arguments; // after the program name
};

// Arguments with blanks, quotes and backslashes.
const SplitCase ARGUMENT_CASES[] = {
    {"a b", {"a", "b"}},
    {"  a \t b  ", {"a", "b"}},
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"\\\"a\\\"", {"\"a\""}},
    {"a\\\\b c\\d\\", {"a\\\\b", "c\\d\\"}},      // backslashes not before a quote stay as they are
    {"a\\\\\\\\\"b c\"", {"a\\\\b c"}},          // 2n backslashes and a quote: n, and the quote groups
    {"a\\\\\\\"b", {"a\\\"b"}},                  // 2n + 1 and a quote: n and a plain quote
    {"\"\" x \"\"", {"", "x", ""}},
    {"\"a\"\"b\"", {"a\"b"}},
    {"\"open to the end", {"open to the end"}},
    {"\"C:\\Program Files\\\" x", {"C:\\Program Files\" x"}},
    {"caf\xC3\xA9 \"\xE2\x82\xAC 5\"", {"caf\xC3\xA9", "\xE2\x82\xAC 5"}},
};

std::vector<std::string> split(const char *line) {
    char **vector = split_command_line(line);
    std::vector<std::string> parts;
    if (!vector) return {"<no memory>"};
    for (char **at = vector; *at; at++) parts.push_back(*at);
    os_free(vector);
    return parts;
}

TEST(CommandLine, SplitsByTheWindowsRules) {
    for (const SplitCase &c : ARGUMENT_CASES) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> expected = {"prog"};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(split((std::string("prog ") + c.line).c_str()), expected);
    }
}

TEST(CommandLine, ProgramNameTakesQuotesButNoEscapes) {
    struct Case {
        const char *line;
        std::vector<std::string> parts;
    } cases[] = {
        {"\"C:\\Program Files\\run.exe\" -a", {"C:\\Program Files\\run.exe", "-a"}},
        {"C:\\games\\run.exe\\ x", {"C:\\games\\run.exe\\", "x"}},
        {"pro\"g ra\"m x", {"prog ram", "x"}},
        {"  /bin/echo", {"/bin/echo"}},
        {"", {}},
        {"   \t ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split(c.line), c.parts);
    }
}

#ifdef _WIN32
const bool CHILD_ARGUMENTS_IN_CODE_PAGE = true;
#else
const bool CHILD_ARGUMENTS_IN_CODE_PAGE = false;
#endif

bool is_ascii(const char *text) {
    for (; *text; text++) {
        if ((unsigned char)*text >= 0x80) return false;
    }
    return true;
}

std::string child_output;
void collect_child_output(Str *chunk) { child_output.append(chunk->data, (size_t)chunk->len); }

TEST(CommandLine, ChildReceivesTheArgumentsIntact) {
    for (const SplitCase &c : ARGUMENT_CASES) {
        // On Windows the child's C runtime reads its arguments in the system's code page.
        if (CHILD_ARGUMENTS_IN_CODE_PAGE && !is_ascii(c.line)) continue;
        SCOPED_TRACE(c.line);
        std::string expected;
        for (const std::string &argument : c.arguments) expected += "[" + argument + "]\n";
        child_output.clear();
        ASSERT_EQ(os_run_process(str_over(child_command(std::string("args ") + c.line)), collect_child_output, 0), 0);
        EXPECT_EQ(child_output, expected);
    }
}

} // namespace
