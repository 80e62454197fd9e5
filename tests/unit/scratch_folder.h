// Scratch folders for tests that need files of their own, on every system.
// Their names use '/' separators, as paths inside the program do.
#pragma once

#include <stdint.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A new empty folder under the temporary directory; empty on failure.
inline std::string make_scratch_folder(const char *prefix) {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return {};
    static std::mt19937_64 names((uint64_t)std::random_device{}() ^
                                 (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count());
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; attempt += 1) {
        std::string name = std::string(prefix) + "_";
        for (int i = 0; i < 8; i += 1) name += DIGITS[names() % (sizeof(DIGITS) - 1)];
        std::filesystem::path folder = temporary / name;
        // Creating it is the test that no one else has it.
        if (std::filesystem::create_directory(folder, error)) return folder.generic_string();
        if (error) return {};
    }
    return {};
}

// Removes the folder with everything in it.
inline void remove_scratch_folder(const std::string &folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}
