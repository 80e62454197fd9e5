// Code libraries loaded at run time through the Win32 loader.
#include "os/os_shell.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <windows.h>

// Loads a code library from a UTF-8 path for symbol lookup; a failed load returns a record with
// loaded false, which the other two calls check.
Library os_load_library(Str path) {
    Library library = {};
    if (!path.data) return library;
    u16 *wide = os_utf8_to_utf16(path.data, nullptr);
    library.module = wide ? LoadLibraryExW((const wchar_t *)wide, nullptr, 0) : nullptr;
    library.loaded = library.module != nullptr;
    os_free(wide);
    return library;
}

// The record comes by value, so the caller's copy still says loaded afterwards and must not be
// used again.
void os_free_library(Library library) {
    if (library.loaded && library.module) FreeLibrary((HMODULE)library.module);
}

void *os_get_library_symbol(Library library, Str name) {
    if (!library.module || !library.loaded || !name.data) return nullptr;
    return (void *)GetProcAddress((HMODULE)library.module, name.data);
}
