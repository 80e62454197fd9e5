// What every fuzz target shares: the libFuzzer entry's declaration, the
// oracle's check that stops with a message, and files written beside the
// program for readers that take their input from there. The same target
// sources build into libFuzzer programs (scripts/fuzz) and into the replay
// of the kept corpus that the normal test build runs.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/base_file.h"
#include "base/base_str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Name of the input being replayed, so a failed check says which file it was.
inline std::string &fuzz_input_name() {
    static std::string name;
    return name;
}

// The oracle's check: a broken promise stops the run with its reason, which
// libFuzzer keeps as a crash input and the replay reports as a failed test.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "FUZZ CHECK FAILED at %s:%d: %s\n  ", __FILE__, __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                                                          \
            fprintf(stderr, "\n  input: %s\n",                                                     \
                    fuzz_input_name().empty() ? "the fuzzer's own" : fuzz_input_name().c_str());   \
            fflush(stderr);                                                                        \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// The input as a NUL-terminated text in a block of exactly size + 1 bytes, so
// a read past the terminator is caught.
inline std::vector<char> fuzz_text(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    return text;
}

// The input cut at its NUL bytes into pieces (empty ones included).
inline std::vector<std::string> fuzz_split_at_nul(const uint8_t *data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back() += (char)data[i];
    }
    return pieces;
}

// Replaces the file at `relative` beside the program (its folder made if
// needed) with exactly the input's bytes.
inline void fuzz_write_program_file(const char *relative, const char *folder, const uint8_t *data,
                                    size_t size) {
    if (folder) {
        Str folder_path = program_file_path(Str{(i64)strlen(folder), (char *)folder});
        os_make_directory(folder_path);
        os_free_str(&folder_path);
    }
    Str path = program_file_path(Str{(i64)strlen(relative), (char *)relative});
    FILE *file = path.data ? fopen(path.data, "wb") : nullptr;
    FUZZ_CHECK(file, "cannot write %s beside the program", relative);
    FUZZ_CHECK(fwrite(data, 1, size, file) == size || size == 0, "short write of %s", relative);
    fclose(file);
    os_free_str(&path);
}
