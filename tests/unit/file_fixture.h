// The fixture of the file operation tests: a scratch folder of its own for
// each test, with small helpers that make and read files without the layer.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/base_types.h"
#include "scratch_folder.h"

inline Str as_str(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// Per system (tests/unit/posix/, tests/unit/win32/), so that no system
// header renames the tests: the system's error code for a file too large to
// read whole, and a file of `size` bytes that takes no disk space (false
// when the file system cannot hold one).
extern const u32 SYSTEM_FILE_TOO_LARGE;
bool make_sparse_file(const std::string &path, i64 size);

class BaseFiles : public testing::Test {
protected:
    void SetUp() override {
        folder = make_scratch_folder("tarvish_files");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        remove_scratch_folder(folder);
        remove_scratch_folder(other_folder);
    }
    std::string path(const char *name) const { return folder + "/" + name; }
    void make_file(const char *name, const std::string &contents) const {
        FILE *file = fopen(path(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(contents.data(), 1, contents.size(), file), contents.size());
        fclose(file);
    }
    void make_directory(const char *name) const {
        std::error_code error;
        ASSERT_TRUE(std::filesystem::create_directory(path(name), error)) << path(name) << ": " << error.message();
    }
    std::string contents_of(const char *name) const {
        std::string text;
        FILE *file = fopen(path(name).c_str(), "rb");
        if (!file) return "<missing>";
        for (int c; (c = fgetc(file)) != EOF;) text.push_back((char)c);
        fclose(file);
        return text;
    }
    bool is_directory(const char *name) const {
        std::error_code error;
        return std::filesystem::is_directory(path(name), error);
    }
    std::string folder;
    std::string other_folder; // a second scratch folder, when a test needs one
};
