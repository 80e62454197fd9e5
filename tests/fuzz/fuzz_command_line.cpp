// Splitting a child's command line: any line splits within its block, into
// no more bytes than it holds; and any argument vector quoted by the Windows
// rules (the program name with quotes only, the arguments with escaped
// backslashes and quotes) comes back as it was.
#include "fuzz_glue.h"

#include <string.h>

#include <algorithm>

#include "base/base_memory.h"
#include "os/os_process.h"

static std::vector<std::string> split(const char *line) {
    char **vector = split_command_line(line);
    FUZZ_CHECK(vector, "no vector for a line of %zu bytes", strlen(line));
    std::vector<std::string> arguments;
    for (char **at = vector; *at; at++) arguments.emplace_back(*at);
    os_free(vector);
    return arguments;
}

static bool needs_quotes(const std::string &argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// An argument as the Windows C runtime reads it back: 2n + 1 backslashes and
// a quote stand for n and a quote, as do 2n and two quotes inside quotes; 2n
// before the closing quote stand for n.
static std::string quote_argument(const std::string &argument, bool always, bool doubled_quotes) {
    if (!always && !needs_quotes(argument)) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + (doubled_quotes ? 0 : 1), '\\');
            quoted += doubled_quotes ? "\"\"" : "\"";
        } else {
            quoted.append(backslashes, '\\');
            quoted += c;
        }
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> line = fuzz_text(data, size);
    size_t held = strlen(line.data()), taken = 0;
    for (const std::string &argument : split(line.data())) taken += argument.size();
    FUZZ_CHECK(taken <= held, "%zu bytes of arguments from a line of %zu", taken, held);

    // The pieces between zero bytes as an argument vector; a program name
    // cannot hold a quote, which only groups there.
    std::vector<std::string> arguments = fuzz_split_at_nul(data, size);
    std::string &program = arguments[0];
    program.erase(std::remove(program.begin(), program.end(), '"'), program.end());
    bool always = size && (data[0] & 1), doubled_quotes = size && (data[0] & 4);
    std::string command = needs_quotes(program) || always ? "\"" + program + "\"" : program;
    for (size_t i = 1; i < arguments.size(); i++) {
        command += (data[0] & 2 ? "\t" : " ") + quote_argument(arguments[i], always, doubled_quotes);
    }
    std::vector<std::string> back = split(command.c_str());
    FUZZ_CHECK(back == arguments, "%zu arguments quoted as [%s] came back as %zu", arguments.size(), command.c_str(),
               back.size());
    return 0;
}
