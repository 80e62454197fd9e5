// The process facts that are strings, read from /proc and the user's XDG
// settings: program directory and file name, command line, desktop folder,
// the user's places for state and settings.
#include "base/base_memory.h"
#include "base/base_str.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The cached facts, each a heap copy made on first request and never freed.
struct PosixProcessFacts {
    Str program_directory;
    Str program_file_name;
    Str command_line;
    Str desktop_directory;
};
static PosixProcessFacts posix_facts;

// Full path of the running executable as a heap Str, or empty. A backslash is
// an ordinary character in a Linux file name, so it is kept as it is.
static Str posix_read_program_path() {
    for (u32 capacity = 256; capacity <= (1u << 20); capacity *= 2) {
        char *buffer = (char *)os_alloc(capacity);
        if (!buffer) return Str{};
        ssize_t got = readlink("/proc/self/exe", buffer, capacity);
        if (got >= 0 && (u32)got < capacity) {
            buffer[got] = 0;
            return Str{got, buffer};
        }
        os_free(buffer);
        if (got < 0) return Str{};
    }
    return Str{};
}

static void posix_cache_program_path() {
    Str path = posix_read_program_path();
    program_path_fill_caches(path, &posix_facts.program_directory, &posix_facts.program_file_name);
    os_free_str(&path);
}

Str os_get_program_directory() {
    if (!posix_facts.program_directory.data) posix_cache_program_path();
    return posix_facts.program_directory;
}

Str os_get_program_file_name() {
    if (!posix_facts.program_file_name.data) posix_cache_program_path();
    return posix_facts.program_file_name;
}

// Reads a file to its end without trusting its reported size (files under
// /proc report 0) into a heap Str with a zero byte after it; empty when it
// cannot be opened.
static Str posix_read_stream(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Str{};
    u32 capacity = 4096;
    i64 len = 0;
    char *text = (char *)os_alloc(capacity);
    while (text) {
        if ((u32)len + 1 >= capacity) {
            char *grown = capacity < (1u << 30) ? (char *)os_realloc(text, capacity * 2) : nullptr;
            if (!grown) break;
            text = grown;
            capacity *= 2;
        }
        ssize_t got = read(fd, text + len, capacity - 1 - (u32)len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        len += got;
    }
    close(fd);
    if (!text) return Str{};
    text[len] = 0;
    return Str{len, text};
}

Str os_get_command_line() {
    if (posix_facts.command_line.data) return posix_facts.command_line;
    // The arguments come NUL-terminated one after another; a blank joins them.
    Str arguments = posix_read_stream("/proc/self/cmdline");
    for (i64 i = 0; i < arguments.len; i += 1) {
        if (arguments.data[i] == 0) arguments.data[i] = ' ';
    }
    i64 len = arguments.data ? str_len_without_trailing_spaces(arguments.data, arguments.len) : 0;
    posix_facts.command_line = str_copy(arguments.data, len);
    os_free_str(&arguments);
    return posix_facts.command_line;
}

static bool posix_is_directory(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// head followed by tail, without doubling the slash between them.
static Str posix_join(const char *head, const char *tail) {
    size_t head_len = strlen(head), tail_len = strlen(tail);
    while (tail[0] == '/' && head_len > 0 && head[head_len - 1] == '/') head_len -= 1;
    char *joined = (char *)os_alloc((u32)(head_len + tail_len + 1));
    if (!joined) return Str{};
    memcpy(joined, head, head_len);
    memcpy(joined + head_len, tail, tail_len + 1);
    return Str{(i64)(head_len + tail_len), joined};
}

static bool posix_starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs text (shell assignments,
// the last one wins), with a leading $HOME expanded; empty when there is none.
static Str posix_parse_desktop_entry(const char *settings, const char *home) {
    static const char KEY[] = "XDG_DESKTOP_DIR=";
    Str found = {};
    const char *line = settings;
    while (*line) {
        const char *end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        const char *at = line;
        while (at < end && (*at == ' ' || *at == '\t')) at += 1;
        if (end - at >= (i64)sizeof(KEY) - 1 && posix_starts_with(at, KEY)) {
            at += sizeof(KEY) - 1;
            // The value without its quotes, shell backslash escapes undone.
            char value[4096];
            size_t value_len = 0;
            bool quoted = at < end && *at == '"';
            if (quoted) at += 1;
            while (at < end && value_len + 1 < sizeof(value)) {
                if (quoted ? *at == '"' : (*at == ' ' || *at == '\t' || *at == '#')) break;
                if (*at == '\\' && at + 1 < end) at += 1;
                value[value_len++] = *at++;
            }
            value[value_len] = 0;

            Str path = {};
            if (posix_starts_with(value, "$HOME") && (value[5] == '/' || value[5] == 0)) {
                if (home) path = posix_join(home, value + 5);
            } else if (value[0] == '/') {
                path = str_copy(value, (i64)value_len);
            }
            if (path.data) {
                while (path.len > 1 && path.data[path.len - 1] == '/') path.data[--path.len] = 0;
                os_free_str(&found);
                found = path;
            }
        }
        line = *end ? end + 1 : end;
    }
    return found;
}

static Str posix_find_desktop_directory() {
    const char *home = getenv("HOME");
    if (home && !*home) home = nullptr;
    const char *config_home = getenv("XDG_CONFIG_HOME");
    Str settings_path = {};
    if (config_home && config_home[0] == '/') settings_path = posix_join(config_home, "/user-dirs.dirs");
    else if (home) settings_path = posix_join(home, "/.config/user-dirs.dirs");

    // Read without the file layer, so that asking leaves last_error alone.
    Str settings = settings_path.data ? posix_read_stream(settings_path.data) : Str{};
    Str desktop = settings.data ? posix_parse_desktop_entry(settings.data, home) : Str{};
    os_free_str(&settings);
    os_free_str(&settings_path);
    if (desktop.data || !home) return desktop;

    desktop = posix_join(home, "/Desktop");
    if (desktop.data && !posix_is_directory(desktop.data)) os_free_str(&desktop);
    return desktop;
}

Str os_get_desktop_directory() {
    if (!posix_facts.desktop_directory.data) posix_facts.desktop_directory = posix_find_desktop_directory();
    return posix_facts.desktop_directory;
}

// An XDG base folder: the variable's value when it is an absolute path (a
// relative one is to be ignored), else the default below $HOME.
static Str posix_find_base_directory(const char *variable, const char *below_home) {
    const char *value = getenv(variable);
    Str found = {};
    if (value && value[0] == '/') {
        found = str_copy(value, (i64)strlen(value));
    } else {
        const char *home = getenv("HOME");
        if (!home || !*home) return Str{};
        found = posix_join(home, below_home);
    }
    while (found.len > 1 && found.data[found.len - 1] == '/') found.data[--found.len] = 0;
    return found;
}

Str os_get_state_directory() { return posix_find_base_directory("XDG_STATE_HOME", "/.local/state"); }
Str os_get_config_directory() { return posix_find_base_directory("XDG_CONFIG_HOME", "/.config"); }
