// Runs this test program again from a fresh folder of its own, so that code
// reading files beside the program sees only the files a test puts there.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "scratch_folder.h"

// Set in the copy's environment; tests meant to run only there skip without it.
inline const char *const PROGRAM_COPY_VARIABLE = "TARVISH_UNIT_PROGRAM_COPY";

inline bool running_as_program_copy() { return getenv(PROGRAM_COPY_VARIABLE) != nullptr; }

inline std::filesystem::path this_program_directory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// A new folder under the temporary directory holding only a copy of this program.
inline std::filesystem::path make_program_copy() {
    std::string folder = make_scratch_folder("tarvish_unit");
    if (folder.empty()) return {};
    std::filesystem::copy_file("/proc/self/exe", std::filesystem::path(folder) / "unit_tests");
    return folder;
}

// Runs the copy in `folder` with only `test_name` selected; returns its standard output.
// Sharding and report files of the outer run are not passed on: the copy runs one test and reports nothing.
inline std::string run_program_copy(const std::filesystem::path &folder, const char *test_name) {
    std::string command = std::string("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_OUTPUT ") +
                          PROGRAM_COPY_VARIABLE + "=1 '" + (folder / "unit_tests").string() +
                          "' --gtest_filter=" + test_name;
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}
