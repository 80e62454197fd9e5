// File access over POSIX calls: whole and positioned reads and writes, copy,
// move, delete, directories, listing, and the process-wide last-error record.
// Linux has no mandatory sharing modes, so the openers' sharing is not enforced.
#include "base/base_file.h"

#include "base/base_memory.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const mode_t POSIX_NEW_FILE_MODE = 0644;
static const mode_t POSIX_NEW_DIRECTORY_MODE = 0777;

// Opens a file (never a directory, which a file operation cannot use), or -1.
static int posix_open_file(Str path, int flags) {
    if (!path.data) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(path.data, flags | O_CLOEXEC, POSIX_NEW_FILE_MODE);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Reads until count bytes arrived or the file ended: the bytes read, or -1.
static i64 posix_read_fully(int fd, void *buffer, u64 count) {
    u64 done = 0;
    while (done < count) {
        ssize_t got = read(fd, (u8 *)buffer + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += (u64)got;
    }
    return (i64)done;
}

static bool posix_write_fully(int fd, const void *bytes, u64 count) {
    u64 done = 0;
    while (done < count) {
        ssize_t put = write(fd, (const u8 *)bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += (u64)put;
    }
    return true;
}

// Copies everything from source's position on into destination.
static bool posix_copy_contents(int source, int destination) {
    u8 buffer[64 * 1024];
    for (;;) {
        i64 got = posix_read_fully(source, buffer, sizeof(buffer));
        if (got < 0) return false;
        if (got == 0) return true;
        if (!posix_write_fully(destination, buffer, (u64)got)) return false;
    }
}

Str os_read_entire_file(Str path) {
    Str contents = {};
    int fd = posix_open_file(path, O_RDONLY);
    if (fd < 0) return contents;

    struct stat info;
    if (fstat(fd, &info) == 0) {
        u64 size = (u64)info.st_size;
        // The block size must fit the 32-bit heap interface.
        u64 block_size = file_contents_block_size(size);
        char *block = block_size <= UINT32_MAX ? (char *)os_alloc((u32)block_size) : nullptr;
        if (block_size > UINT32_MAX) errno = EFBIG;
        if (block) {
            i64 got = posix_read_fully(fd, block, size);
            if (got == (i64)size) {
                memset(block + size, 0, block_size - size);
                contents = Str{(i64)size, block};
            } else {
                // A file that shrank while being read is not taken for whole.
                if (got >= 0) errno = EIO;
                os_free(block);
            }
        }
    }
    if (contents.data) errno = 0;
    os_record_last_error();
    close(fd);
    return contents;
}

i32 os_write_entire_file(Str path, i32 count, const void *bytes) {
    if (count < 0 || (!bytes && count > 0)) return FILE_WRITE_FAILED;
    int fd = posix_open_file(path, O_WRONLY | O_CREAT);
    if (fd < 0) return FILE_OPEN_FAILED;
    bool written = posix_write_fully(fd, bytes, (u64)count);
    close(fd);
    return written ? FILE_OK : FILE_WRITE_FAILED;
}

i32 os_read_file_at(Str path, i64 offset, u32 count, void *buffer) {
    int fd = posix_open_file(path, O_RDONLY);
    if (fd < 0) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    // An offset of 0 or below reads from the start.
    if (offset > 0 && lseek(fd, (off_t)offset, SEEK_SET) < 0) {
        os_record_last_error();
        result = FILE_SEEK_FAILED;
    } else if (posix_read_fully(fd, buffer, count) < 0) {
        os_record_last_error();
        result = FILE_TRANSFER_FAILED;
    }
    close(fd);
    return result;
}

i32 os_write_file_at(Str path, i32 offset, i32 count, const void *bytes) {
    int fd = posix_open_file(path, O_WRONLY | O_CREAT);
    if (fd < 0) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    if (lseek(fd, (off_t)offset, SEEK_SET) < 0) {
        result = FILE_SEEK_FAILED;
    } else if (count < 0 || (!bytes && count > 0) || !posix_write_fully(fd, bytes, (u64)count)) {
        result = FILE_TRANSFER_FAILED;
    }
    close(fd);
    return result;
}

i64 os_get_file_size(Str path) {
    int fd = posix_open_file(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat info;
    i64 size = fstat(fd, &info) == 0 ? (i64)info.st_size : -1;
    close(fd);
    return size;
}

bool os_file_exists(Str path) {
    int fd = posix_open_file(path, O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool os_path_exists(Str path) {
    struct stat info;
    return path.data && stat(path.data, &info) == 0;
}

// Renames without replacing: false (with errno set) when the destination
// exists. A file system without the no-replace rename gets a hard link,
// which refuses an existing destination too.
static bool posix_rename_no_replace(const char *source, const char *destination) {
    if (renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(source, destination) != 0) return false;
    if (unlink(source) == 0) return true;
    int code = errno;
    unlink(destination);
    errno = code;
    return false;
}

// Copies the open file `from` into a new file beside `destination` with the
// source's permission bits, then gives the copy the destination's name,
// replacing a file there or, without `replace`, only where there is none.
// A copy that fails on the way leaves nothing behind and the destination as
// it was.
static bool posix_copy_into_place(int from, mode_t permissions, const char *destination, bool replace) {
    char temporary[PATH_MAX + 16];
    if (snprintf(temporary, sizeof(temporary), "%s.XXXXXX", destination) >= (int)sizeof(temporary)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int to = mkostemp(temporary, O_CLOEXEC);
    if (to < 0) return false;
    bool ok = fchmod(to, permissions) == 0 && posix_copy_contents(from, to);
    ok = close(to) == 0 && ok;
    if (ok) ok = replace ? rename(temporary, destination) == 0 : posix_rename_no_replace(temporary, destination);
    if (!ok) {
        int code = errno;
        unlink(temporary);
        errno = code;
    }
    return ok;
}

i32 os_copy_file(Str source, Str destination) {
    if (!destination.data) return 1;
    int from = posix_open_file(source, O_RDONLY);
    if (from < 0) return 1;
    struct stat source_info, destination_info;
    bool ok = fstat(from, &source_info) == 0;
    // A link at the destination is written through, as opening it would.
    char resolved[PATH_MAX];
    const char *target = destination.data;
    if (ok && lstat(target, &destination_info) == 0 && S_ISLNK(destination_info.st_mode) &&
        realpath(target, resolved)) {
        target = resolved;
    }
    if (ok && stat(target, &destination_info) == 0) {
        // Only a file is replaced, and only one that may be written; copying
        // a file onto itself would leave it as it is, so it is refused too.
        bool same = destination_info.st_dev == source_info.st_dev && destination_info.st_ino == source_info.st_ino;
        ok = S_ISREG(destination_info.st_mode) && access(target, W_OK) == 0 && !same;
    }
    ok = ok && posix_copy_into_place(from, source_info.st_mode & 0777, target, true);
    close(from);
    return ok ? 0 : 1;
}

i32 os_delete_file(Str path) {
    return path.data && unlink(path.data) == 0 ? 0 : 1;
}

// Moves a file to another file system: a copy under the destination's name,
// which must not exist yet, then the source is removed.
static bool posix_move_across_devices(Str source, Str destination) {
    int from = posix_open_file(source, O_RDONLY);
    if (from < 0) return false;
    struct stat info;
    bool ok = fstat(from, &info) == 0 && posix_copy_into_place(from, info.st_mode & 0777, destination.data, false);
    close(from);
    // A failed move leaves no duplicate copy behind.
    if (ok && unlink(source.data) != 0) {
        unlink(destination.data);
        ok = false;
    }
    return ok;
}

i32 os_move_file(Str source, Str destination) {
    if (!source.data || !destination.data) return 1;
    if (posix_rename_no_replace(source.data, destination.data)) return 0;
    if (errno == EXDEV) return posix_move_across_devices(source, destination) ? 0 : 1;
    return 1;
}

i32 os_replace_file(Str source, Str destination) {
    return source.data && destination.data && rename(source.data, destination.data) == 0 ? 0 : 1;
}

i32 os_set_file_size(Str path, i64 size) {
    int fd = posix_open_file(path, O_WRONLY);
    if (fd < 0) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    if (lseek(fd, (off_t)size, SEEK_SET) < 0) result = FILE_SEEK_FAILED;
    else if (ftruncate(fd, (off_t)size) != 0) result = FILE_TRANSFER_FAILED;
    close(fd);
    return result;
}

bool os_can_create_file_in(Str directory) {
    // access() answers for the volume too: a read-only mount gives EROFS.
    return directory.data && access(directory.data, W_OK | X_OK) == 0;
}

i32 os_make_directory(Str path) {
    if (!path.data) return 1;
    if (os_path_exists(path)) return 0;
    return mkdir(path.data, POSIX_NEW_DIRECTORY_MODE) == 0 ? 0 : 1;
}

i32 os_remove_directory(Str path) {
    if (!path.data) return 1;
    if (!os_path_exists(path)) return 0;
    return rmdir(path.data) == 0 ? 0 : 1;
}

void os_list_directory(Str directory, FileVisitor visitor) {
    // An empty name has no last byte to test and names no directory.
    if (!visitor || !directory.data || directory.len <= 0 || directory.len >= UINT32_MAX - 1) return;
    char *path = (char *)os_alloc((u32)directory.len + 2);
    if (!path) return;
    memcpy(path, directory.data, (size_t)directory.len);
    i64 len = directory.len;
    char last = path[len - 1];
    if (last != '/' && last != '\\') path[len++] = '/';
    path[len] = 0;

    DIR *listing = opendir(path);
    os_free(path);
    if (!listing) return;
    while (struct dirent *entry = readdir(listing)) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        // Links are followed; one whose target is gone is reported as found.
        struct stat info;
        bool is_directory = entry->d_type == DT_DIR;
        u64 size = 0;
        if (fstatat(dirfd(listing), name, &info, 0) == 0) {
            is_directory = S_ISDIR(info.st_mode);
            size = is_directory ? 0 : (u64)info.st_size;
        }
        Str entry_name = {(i64)strlen(name), entry->d_name};
        visitor(&entry_name, size, is_directory);
    }
    closedir(listing);
}

void os_record_last_error() {
    int code = errno;
    last_error.code = (u32)code;
    if (code == 0) last_error.text[0] = 0;
    else snprintf(last_error.text, sizeof(last_error.text), "%s", strerror(code));
}
