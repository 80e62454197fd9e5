// Runs this test program again, as a child, from a fresh folder of its own
// (so that code reading files beside the program sees only the files a test
// puts there) or in place. The child runs one test and its standard output
// comes back to the caller.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/base_str.h"
#include "scratch_folder.h"

// Set in the child's environment; tests meant to run only there skip without it.
inline const char *const PROGRAM_COPY_VARIABLE = "TARVISH_UNIT_PROGRAM_COPY";

inline bool running_as_program_copy() { return getenv(PROGRAM_COPY_VARIABLE) != nullptr; }

// The running test program, as the platform layer reports it.
inline std::filesystem::path this_program_directory() {
    Str directory = os_get_program_directory();
    return std::filesystem::u8path(directory.data ? directory.data : "");
}

inline std::filesystem::path this_program_path() {
    Str name = os_get_program_file_name();
    return this_program_directory() / std::filesystem::u8path(name.data ? name.data : "");
}

// A new folder under the temporary directory holding only a copy of this
// program, under its own file name; empty on failure.
inline std::filesystem::path make_program_copy() {
    std::string folder = make_scratch_folder("tarvish_unit");
    if (folder.empty()) return {};
    std::filesystem::path copy = std::filesystem::path(folder) / this_program_path().filename();
    std::error_code error;
    std::filesystem::copy_file(this_program_path(), copy, error);
    if (error) {
        remove_scratch_folder(folder);
        return {};
    }
    return folder;
}

// What a child run gave: its standard output and its exit code (-1 when it
// could not be started or did not end normally).
struct ProgramRun {
    std::string output;
    int exit_code;
};

// Sharding and report files of the outer run are not passed on: the child
// runs one test and reports nothing.
inline const char *const OUTER_RUN_VARIABLES[] = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_OUTPUT"};

// Per system (tests/unit/posix/, tests/unit/win32/): runs `program` with
// `arguments` after it, collecting its standard output.
ProgramRun run_program(const std::filesystem::path &program, const std::string &arguments);

// Runs this program again in place with only `test_name` selected.
inline ProgramRun run_this_program(const char *test_name, const std::string &more_arguments = "") {
    return run_program(this_program_path(), std::string("--gtest_filter=") + test_name + " " + more_arguments);
}

// Runs the copy in `folder` with only `test_name` selected; returns its standard output.
inline std::string run_program_copy(const std::filesystem::path &folder, const char *test_name) {
    return run_program(folder / this_program_path().filename(), std::string("--gtest_filter=") + test_name).output;
}
