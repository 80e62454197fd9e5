// The file-open dialog, the folder chooser and opening a path with its
// program, through the Win32 common dialogs and the shell.
#include "os/os_shell.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

// Room for the chosen path, or for a folder and the names chosen in it.
static const DWORD FILE_DIALOG_UNITS = 2560;

// The dialog's answer as the result Str: one path as it stands, or, when
// several files were chosen (the folder first, then each name, each ended by
// a zero unit), every file's full path followed by a zero byte.
static Str win32_chosen_paths(const wchar_t *answer) {
    const wchar_t *name = answer + wcslen(answer) + 1;
    Str folder = os_utf16_to_utf8((const u16 *)answer);
    str_use_forward_slashes(folder);
    if (!*name || !folder.data) return folder;

    Array paths = {};
    array_init(&paths, 1, FILE_DIALOG_UNITS);
    bool folder_has_slash = folder.len > 0 && folder.data[folder.len - 1] == '/';
    for (; *name; name += wcslen(name) + 1) {
        Str file = os_utf16_to_utf8((const u16 *)name);
        char zero = 0;
        array_push(&paths, 1, (i32)folder.len, folder.data);
        if (!folder_has_slash) array_push(&paths, 1, 1, "/");
        array_push(&paths, 1, (i32)file.len, file.data);
        array_push(&paths, 1, 1, &zero);
        os_free_str(&file);
    }
    os_free_str(&folder);
    if (!paths.data || paths.count == 0) {
        os_free(paths.data);
        return Str{};
    }
    Str result = {paths.count - 1, (char *)paths.data};
    str_use_forward_slashes(result);
    return result;
}

int os_open_file_dialog(Str *out, Str *initial_folder, u8 multiple) {
    printf("* ERROR_TODO * this WCHAR string shit needs to be fixed.\n");
    fflush(stdout);
    if (!out) return 1;

    u16 *folder = initial_folder && initial_folder->data ? os_utf8_to_utf16(initial_folder->data, nullptr) : nullptr;
    wchar_t *file = (wchar_t *)os_alloc_zeroed(FILE_DIALOG_UNITS * sizeof(wchar_t));
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(OPENFILENAMEW);
    dialog.lpstrFile = file;
    dialog.nMaxFile = FILE_DIALOG_UNITS;
    dialog.lpstrInitialDir = (const wchar_t *)folder;
    dialog.Flags = multiple ? OFN_EXPLORER | OFN_ALLOWMULTISELECT : 0;
    BOOL chosen = file && GetOpenFileNameW(&dialog);
    if (!chosen) CommDlgExtendedError(); // the reason does not change the answer
    Str paths = chosen ? win32_chosen_paths(file) : Str{};
    os_free(file);
    os_free(folder);
    if (!paths.data) return 1;
    *out = paths;
    return 0;
}

int os_browse_for_folder(Str *out) {
    if (!out) return 1;
    BROWSEINFOW browse = {};
    browse.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
    if (!item) return 1;
    wchar_t path[MAX_PATH] = {};
    BOOL has_path = SHGetPathFromIDListW(item, path);
    ILFree(item);
    if (!has_path) return 2;

    // The folder, a '/' and a zero byte, all three counted in len.
    Str chosen = os_utf16_to_utf8((const u16 *)path);
    char *folder = chosen.data ? (char *)os_alloc((u32)chosen.len + 2) : nullptr;
    if (!folder) {
        os_free_str(&chosen);
        return 1;
    }
    memcpy(folder, chosen.data, (size_t)chosen.len);
    folder[chosen.len] = '/';
    folder[chosen.len + 1] = 0;
    *out = Str{chosen.len + 2, folder};
    str_use_forward_slashes(*out);
    os_free_str(&chosen);
    return 0;
}

int os_open_in_shell(Str path) {
    if (!path.data) return 1;
    u16 *file = os_utf8_to_utf16(path.data, nullptr);
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof(SHELLEXECUTEINFOW);
    // A failure is told by the result alone, never by a message box of the system's.
    execute.fMask = SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = (const wchar_t *)file;
    execute.nShow = SW_SHOWDEFAULT;
    BOOL accepted = file && ShellExecuteExW(&execute);
    os_free(file);
    return accepted ? 0 : 1;
}
