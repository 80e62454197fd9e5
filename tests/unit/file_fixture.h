// The fixture of the file operation tests: a scratch folder of its own for
// each test, with small helpers that make and read files without the layer.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "base/base_types.h"
#include "scratch_folder.h"

inline Str as_str(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// The system's error code for a file too large to read whole.
#ifdef _WIN32
inline const u32 SYSTEM_FILE_TOO_LARGE = ERROR_FILE_TOO_LARGE;
#else
inline const u32 SYSTEM_FILE_TOO_LARGE = EFBIG;
#endif

// Makes a file of `size` bytes that takes no disk space; false when the file
// system cannot hold one.
inline bool make_sparse_file(const std::string &path, i64 size) {
#ifdef _WIN32
    HANDLE file = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned;
    LARGE_INTEGER end;
    end.QuadPart = size;
    bool made = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
                SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
#else
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    bool made = ftruncate(fd, (off_t)size) == 0;
    close(fd);
    return made;
#endif
}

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
