// Scratch folders for tests that need files of their own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new empty folder under the temporary directory; empty on failure.
inline std::string make_scratch_folder(const char *prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Removes the folder with everything in it.
inline void remove_scratch_folder(const std::string &folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}
