// Code libraries loaded at run time on POSIX systems, through the dynamic loader.
#include "os/os_shell.h"

#include <dlfcn.h>

Library os_load_library(Str path) {
    Library library = {};
    // A null name would hand back the program itself, which is no library.
    if (!path.data || !path.data[0]) return library;
    library.module = dlopen(path.data, RTLD_NOW | RTLD_LOCAL);
    library.loaded = library.module != nullptr;
    return library;
}

void os_free_library(Library library) {
    if (library.loaded && library.module) dlclose(library.module);
}

void *os_get_library_symbol(Library library, Str name) {
    if (!library.module || !library.loaded || !name.data) return nullptr;
    return dlsym(library.module, name.data);
}
