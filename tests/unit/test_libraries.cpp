// Code libraries loaded at run time: the system's math library by name and,
// copied under a name with non-ASCII letters, by its full path.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <string>

#include "os/os_shell.h"
#include "scratch_folder.h"

namespace {

#ifdef _WIN32
const char MATH_LIBRARY[] = "msvcrt.dll";
const char COPY_NAME[] = u8"mathé library.dll"; // without an extension the loader would add ".dll"
#else
const char MATH_LIBRARY[] = "libm.so.6";
const char COPY_NAME[] = u8"mathé library.so";
#endif

typedef double (*CosineFunction)(double);

Str str_of(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// The file the loaded library came from.
std::filesystem::path library_file(Library library, void *symbol) {
#ifdef _WIN32
    (void)symbol;
    wchar_t path[MAX_PATH];
    DWORD len = GetModuleFileNameW((HMODULE)library.module, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, len));
#else
    (void)library;
    Dl_info info = {};
    dladdr(symbol, &info);
    return info.dli_fname ? std::filesystem::path(info.dli_fname) : std::filesystem::path();
#endif
}

TEST(Libraries, LoadFindAndFree) {
    Library math = os_load_library(str_of(MATH_LIBRARY));
    ASSERT_EQ(1, math.loaded);
    ASSERT_NE(nullptr, math.module);
    CosineFunction cosine = (CosineFunction)os_get_library_symbol(math, STR_LIT("cos"));
    ASSERT_NE(nullptr, cosine);
    EXPECT_EQ(1.0, cosine(0.0));
    EXPECT_EQ(nullptr, os_get_library_symbol(math, STR_LIT("no_such_export_anywhere")));

    // The same library under a path with letters outside ASCII.
    std::string folder = make_scratch_folder("tarvish_libraries");
    ASSERT_FALSE(folder.empty());
    std::filesystem::path copy = std::filesystem::path(folder) / std::filesystem::u8path(u8"bibliothèque");
    std::filesystem::create_directory(copy);
    copy /= std::filesystem::u8path(COPY_NAME);
    std::filesystem::copy_file(library_file(math, (void *)cosine), copy);
    os_free_library(math);

    std::string copy_path = copy.generic_u8string();
    Library copied = os_load_library(str_of(copy_path));
    EXPECT_EQ(1, copied.loaded) << copy_path;
    CosineFunction copied_cosine = (CosineFunction)os_get_library_symbol(copied, STR_LIT("cos"));
    ASSERT_NE(nullptr, copied_cosine);
    EXPECT_EQ(1.0, copied_cosine(0.0));
    os_free_library(copied);
    remove_scratch_folder(folder);
}

TEST(Libraries, FailedLoadGivesNothing) {
    for (Str path : {STR_LIT("/no/such/folder/library.so"), STR_LIT(""), Str{}}) {
        Library missing = os_load_library(path);
        EXPECT_EQ(0, missing.loaded);
        EXPECT_EQ(nullptr, missing.module);
        EXPECT_EQ(nullptr, os_get_library_symbol(missing, STR_LIT("cos")));
        os_free_library(missing); // does nothing
    }
    // A stale record that was never loaded is not handed to the system.
    Library not_loaded = {(void *)&not_loaded, 0};
    EXPECT_EQ(nullptr, os_get_library_symbol(not_loaded, STR_LIT("cos")));
}

} // namespace
