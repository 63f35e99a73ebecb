// The dialog font for East-Asian and Thai code pages, and Shell32's
// folder-picker functions, which start-up looks up at run time so that the
// program still starts where they are missing (the MainDialog then drops
// its Browse button). Owns DialogFont and the Shell32 module until the
// process ends or shutdown unloads it.
//
// Shell32 is loaded from the system folder only: a self-extractor usually
// runs from a download folder, and a "shell32.dll" planted beside it (or in
// the current directory) must never be loaded in its place.
#include "ui/ui_backend.h"

#include <windows.h>

#include "base/text.h"
#include "platform/platform.h"
#include "ui/dialog_font.h"
#include "ui/win32/window_state.h"

HFONT DialogFont = nullptr;
int DialogFontFlag = 0;
BrowseForFolderFunction BrowseForFolder = nullptr;
GetShellAllocatorFunction GetShellAllocator = nullptr;
PathFromItemListFunction PathFromItemList = nullptr;

static HMODULE Shell32Module = nullptr;

static const LONG DIALOG_FONT_HEIGHT = 14;

void CreateDialogFont(unsigned codePage) {
  if (!CodePageNeedsDialogFont(codePage)) return;
  LOGFONTA font = {};
  font.lfHeight = DIALOG_FONT_HEIGHT;
  font.lfCharSet = SHIFTJIS_CHARSET;  // 128 for all five code pages
  font.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;  // 0x12
  font.lfQuality = PROOF_QUALITY;                              // 2
  font.lfPitchAndFamily = VARIABLE_PITCH;                      // 2
  TextCopy(font.lfFaceName, LF_FACESIZE, "Helv");
  DialogFont = CreateFontIndirectA(&font);
  DialogFontFlag = 1;
}

void LoadShellFolderPicker() {
  Shell32Module = static_cast<HMODULE>(SysLoadSystemLibrary("shell32.dll"));
  if (!Shell32Module) return;
  BrowseForFolder = reinterpret_cast<BrowseForFolderFunction>(
      GetProcAddress(Shell32Module, "SHBrowseForFolder"));
  GetShellAllocator =
      reinterpret_cast<GetShellAllocatorFunction>(GetProcAddress(Shell32Module, "SHGetMalloc"));
  PathFromItemList = reinterpret_cast<PathFromItemListFunction>(
      GetProcAddress(Shell32Module, "SHGetPathFromIDList"));
}

void UnloadShellFolderPicker() {
  if (!Shell32Module) return;
  FreeLibrary(Shell32Module);
  Shell32Module = nullptr;
  BrowseForFolder = nullptr;
  GetShellAllocator = nullptr;
  PathFromItemList = nullptr;
}
