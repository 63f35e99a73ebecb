// What the window modules share: the control ids of the two dialog
// templates, the Meter control's messages, the close request that the
// MainDialog hands to the pump, the dialog font and the run-time Shell32
// entry points that start-up prepares, and small helpers common to both
// dialogs.
#pragma once

#include <windows.h>
#include <shlobj.h>

// The MainDialog's controls.
const int ID_UNZIP = IDOK;
const int ID_CLOSE = IDCANCEL;
const int ID_INTRODUCTION = 101;
const int ID_OVERWRITE = 102;
const int ID_COMMAND_NAME = 103;  // a CommandFile too long for the check-box label
const int ID_HELP = 104;
const int ID_FOLDER = 106;
const int ID_STATUS_LINE = 109;
const int ID_RUN_COMMAND = 111;
const int ID_ABOUT = 112;
const int ID_ARCHIVE_MANAGER = 113;
const int ID_BROWSE = 115;
const int ID_METER = 201;

// The Meter control's messages: its range and position, 16 bits each.
const unsigned METER_SETRANGE = 0x0400;
const unsigned METER_GETRANGE = 0x0401;
const unsigned METER_SETPOS = 0x0402;
const unsigned METER_GETPOS = 0x0403;
const unsigned METER_FULL_RANGE = 100;  // the program's range: positions are percentages

// 1 when the MainDialog was asked to close during the run (its close box,
// Alt+F4, the taskbar's Close): the dialog stays, and the next PumpMessages
// asks the abort question as it does for a click. The dialog clears it
// before each run.
extern int CloseRequested;

// The PasswordDialog's controls.
const int ID_PASSWORD_OK = IDOK;
const int ID_PASSWORD_CANCEL = IDCANCEL;
const int ID_PASSWORD = 402;

typedef LPITEMIDLIST(WINAPI* BrowseForFolderFunction)(LPBROWSEINFOA);
typedef HRESULT(WINAPI* GetShellAllocatorFunction)(IMalloc**);
typedef BOOL(WINAPI* PathFromItemListFunction)(LPCITEMIDLIST, LPSTR);

// Made by CreateDialogFont for East-Asian and Thai code pages.
extern HFONT DialogFont;
extern int DialogFontFlag;
// Null when Shell32 or the function is missing.
extern BrowseForFolderFunction BrowseForFolder;
extern GetShellAllocatorFunction GetShellAllocator;
extern PathFromItemListFunction PathFromItemList;

inline bool UseDialogFont() { return DialogFontFlag == 1 && DialogFont != nullptr; }

// Centres a window on the screen without resizing or activating it.
inline void CentreOnScreen(HWND window, HWND insertAfter) {
  RECT rect;
  GetWindowRect(window, &rect);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
  SetWindowPos(window, insertAfter, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}
