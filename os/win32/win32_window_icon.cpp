// The program's icon on its windows: the icon resource of the program file,
// loaded at the sizes the system draws window icons at.
#include "os/win32/win32_private.h"
#include "os/win32/win32_resource_ids.h"

void win32_set_program_icon(HWND handle) {
    struct Size {
        WPARAM which;
        int width_metric, height_metric;
    };
    static const Size SIZES[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
    for (const Size &size : SIZES) {
        // Shared icons stay loaded for the process and are never destroyed.
        HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(WIN32_PROGRAM_ICON), IMAGE_ICON,
                                 GetSystemMetrics(size.width_metric), GetSystemMetrics(size.height_metric),
                                 LR_DEFAULTCOLOR | LR_SHARED);
        if (icon) SendMessageW(handle, WM_SETICON, size.which, (LPARAM)icon);
    }
}
