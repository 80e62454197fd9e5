// Where the game's own files live: the choice between the program folder and
// the user's state place, made once per process, and the user's settings place.
#include "app/user_files.h"

#include "app/log.h"
#include "base/base_file.h"
#include "base/base_memory.h"
#include "base/base_str.h"

#include <string.h>

// The game's folder in each of the user's places, named as the system's
// other programs name theirs.
#ifdef _WIN32
static const char USER_FILES_FOLDER[] = "Tarvish Solitaire/";
#else
static const char USER_FILES_FOLDER[] = "tarvish-solitaire/";
#endif

// The folder that written files go to, chosen on first use.
struct UserFiles {
    bool chosen;
    Str directory; // ends in '/'; empty when no place is known
};
static UserFiles user_files;

// The pieces one after another as a heap Str; empty when one has no text
// (an unknown folder) or memory runs out.
static Str user_join(Str first, Str second, Str third) {
    if (!first.data || !second.data || !third.data) return Str{};
    i64 len = first.len + second.len + third.len;
    char *joined = (char *)os_alloc((u32)len + 1);
    if (!joined) return Str{};
    memcpy(joined, first.data, (size_t)first.len);
    memcpy(joined + first.len, second.data, (size_t)second.len);
    memcpy(joined + first.len + second.len, third.data, (size_t)third.len);
    joined[len] = 0;
    return Str{len, joined};
}

static Str user_cstr(const char *text) { return Str{(i64)strlen(text), (char *)text}; }

// The game's folder in one of the user's places (a heap Str without trailing
// '/', which this frees).
static Str user_place(Str base) {
    Str place = user_join(base, STR_LIT("/"), user_cstr(USER_FILES_FOLDER));
    os_free_str(&base);
    return place;
}

// Makes every missing folder of a path that ends in '/'.
static bool user_make_directories(Str directory) {
    for (i64 i = 1; i < directory.len; i += 1) {
        if (directory.data[i] != '/') continue;
        directory.data[i] = 0;
        bool made = os_make_directory(Str{i, directory.data}) == 0;
        directory.data[i] = '/';
        if (!made) return false;
    }
    return true;
}

static void user_files_choose() {
    if (user_files.chosen) return;
    user_files.chosen = true;
    Str program = os_get_program_directory();
    if (!program.data) return;
    if (!os_can_create_file_in(program)) {
        Str place = user_place(os_get_state_directory());
        if (place.data && user_make_directories(place)) {
            user_files.directory = place;
            log_message("Files: (%s)\n", place.data);
            return;
        }
        os_free_str(&place);
    }
    // Writable, or no other place: beside the program, where a write that
    // fails does so as it always did.
    user_files.directory = str_copy(program.data, program.len);
}

Str user_file_path(const char *relative_name) {
    user_files_choose();
    return user_join(user_files.directory, user_cstr(relative_name), STR_LIT(""));
}

Str user_file_read_path(const char *relative_name) {
    Str path = user_file_path(relative_name);
    Str program = os_get_program_directory();
    bool beside_program = program.data && user_files.directory.data &&
                          strcmp(program.data, user_files.directory.data) == 0;
    if (beside_program || os_file_exists(path)) return path;
    os_free_str(&path);
    return program_file_path(user_cstr(relative_name));
}

Str user_config_path(const char *file_name, const char *beside_program) {
    Str place = user_place(os_get_config_directory());
    Str path = user_join(place, user_cstr(file_name), STR_LIT(""));
    os_free_str(&place);
    if (os_file_exists(path)) return path;
    os_free_str(&path);
    return program_file_path(user_cstr(beside_program));
}
