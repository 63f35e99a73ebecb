// The MainDialog: the program's only main window, a modal dialog from the
// MessageTable's template. The user accepts or edits the UnzipFolder and
// presses Unzip, which runs one ExtractionRun right inside the button's
// handler; the Meter and the message pump keep the window alive meanwhile.
// Also Browse (Shell32's folder picker, looked up at run time), About, Help
// and the archive-manager hand-off. Owns MainWindow while it exists and the
// Meter's 500 ms timer.
//
// The procedure dispatches each message to one handler; what the dialog
// decides (texts, the Meter's delay) lives in ui/dialog_text.cpp.
#include "ui/ui_backend.h"

#include <windows.h>

#include "archive/destination.h"
#include "archive/path_utils.h"
#include "archive/walker.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "ui/default_folder.h"
#include "ui/dialog_text.h"
#include "ui/launch.h"
#include "ui/main_dialog.h"
#include "ui/win32/window_state.h"

static UINT_PTR MeterTimer = 0;  // 0 when no timer is pending

static const int FOLDER_FIELD_LIMIT = UNZIP_FOLDER_CAPACITY - 1;
static const UINT BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;

static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

static void ShowBox(HWND owner, const char* text, UINT style) {
  SysMessageBox(owner, text, PROGRAM_CAPTION, style);
}

// ---- Initialisation -------------------------------------------------------

static void ShowProgramTexts(HWND dialog) {
  const char* name = LastPathComponent(ModulePath);
  char text[DIALOG_TEXT_CAPACITY];
  FormatIntroduction(text, sizeof text, name);
  SetDlgItemTextA(dialog, ID_INTRODUCTION, text);
  FormatDialogTitle(text, sizeof text, name, Settings.optionFlags, CaptionText);
  SetWindowTextA(dialog, text);
}

static void ShowStartingFolder(HWND dialog) {
  SendDlgItemMessageA(dialog, ID_FOLDER, EM_LIMITTEXT, FOLDER_FIELD_LIMIT, 0);
  if (!UnzipFolder[0])
    ChooseDefaultFolder(UnzipFolder);
  else if (IsProgramFolderMark(UnzipFolder))  // start-up made that the program's folder
    GetCurrentFolder(UnzipFolder, UNZIP_FOLDER_CAPACITY);
  SetDlgItemTextA(dialog, ID_FOLDER, UnzipFolder);
}

static void ShowCommandChoice(HWND dialog) {
  if (!CommandFile[0]) {
    ShowWindow(Item(dialog, ID_RUN_COMMAND), SW_HIDE);
    return;
  }
  CheckDlgButton(dialog, ID_RUN_COMMAND, BST_CHECKED);
  char label[DIALOG_TEXT_CAPACITY];
  if (!FormatRunLabel(label, sizeof label, CommandFile))
    SetDlgItemTextA(dialog, ID_COMMAND_NAME, CommandFile);
  SetDlgItemTextA(dialog, ID_RUN_COMMAND, label);
}

static INT_PTR OnInitDialog(HWND dialog) {
  if (UseDialogFont()) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont), TRUE);
  CentreOnScreen(dialog, HWND_TOP);
  if (!BrowseForFolder || !GetShellAllocator || !PathFromItemList)
    DestroyWindow(Item(dialog, ID_BROWSE));
  CheckDlgButton(dialog, ID_OVERWRITE, OverwriteWithoutPrompt ? BST_CHECKED : BST_UNCHECKED);
  if (HWND meter = Item(dialog, ID_METER)) ShowWindow(meter, SW_HIDE);
  RunInProgress = 0;
  ShowProgramTexts(dialog);
  ShowStartingFolder(dialog);
  MainWindow = dialog;
  ShowCommandChoice(dialog);
  SetDlgItemTextA(dialog, ID_STATUS_LINE, "");
  if (UnattendedMode) PostMessageA(dialog, WM_COMMAND, ID_UNZIP, 0);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  return TRUE;  // the dialog manager focuses the folder field
}

// Only the status line and the introduction take the dialog font; the
// other controls keep the template's.
static INT_PTR OnSetFont(HWND dialog) {
  if (!UseDialogFont()) return FALSE;
  WPARAM font = reinterpret_cast<WPARAM>(DialogFont);
  if (HWND introduction = Item(dialog, ID_INTRODUCTION)) SendMessageA(introduction, WM_SETFONT, font, TRUE);
  if (HWND status = Item(dialog, ID_STATUS_LINE)) SendMessageA(status, WM_SETFONT, font, TRUE);
  return FALSE;
}

// ---- Unzip --------------------------------------------------------------------

// From the first press on, Enter means Close.
static void MakeCloseTheDefault(HWND dialog) {
  SendMessageA(dialog, DM_SETDEFID, ID_CLOSE, 0);
  SendDlgItemMessageA(dialog, ID_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(dialog, ID_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// 1 when the folder may be used; else its error box has been shown.
static int AcceptFolder(HWND dialog) {
  GetDlgItemTextA(dialog, ID_FOLDER, UnzipFolder, UNZIP_FOLDER_CAPACITY);
  if (!UnzipFolder[0]) {
    ShowBox(dialog, GetMessageText(MSG_NO_FOLDER), MB_ICON_ERROR | MB_OK_ONLY);
    return 0;
  }
  if (HasUnsupportedCharacters(UnzipFolder)) {
    ShowBox(dialog, GetMessageText(MSG_UNSUPPORTED_CHARACTERS), MB_ICON_ERROR | MB_OK_ONLY);
    return 0;
  }
  return 1;
}

static void ShowMeter(HWND dialog) {
  ShowWindow(Item(dialog, ID_STATUS_LINE), SW_HIDE);
  MeterShown = 1;
  ShowWindow(Item(dialog, ID_METER), SW_SHOW);
}

// The Meter shows at once for a large or spanned archive, else only when
// the timer finds the run still young (small archives finish unseen).
static void PrepareMeter(HWND dialog) {
  MeterShown = 0;
  HWND meter = Item(dialog, ID_METER);
  if (!meter) return;
  SendMessageA(meter, METER_SETPOS, 0, 0);
  SendMessageA(meter, METER_SETRANGE, METER_FULL_RANGE, 0);
  MeterTimer = 0;
  if (!MeterShownAtOnce(Settings.eocdOffset, Settings.optionFlags))
    MeterTimer = SetTimer(dialog, METER_TIMER_ID, METER_TIMER_PERIOD_MS, nullptr);
  if (!MeterTimer) ShowMeter(dialog);
}

// The Meter shows its last position, then goes, each followed by a paint of
// whatever in the dialog is out of date. What is up to date is not painted
// again: the same pixels, without a dozen controls redrawn twice.
static void FinishMeter(HWND dialog) {
  if (MeterTimer) KillTimer(dialog, METER_TIMER_ID);
  MeterTimer = 0;
  HWND meter = Item(dialog, ID_METER);
  if (meter) SendMessageA(meter, METER_SETPOS, METER_FULL_RANGE, 0);
  UpdateWindow(dialog);
  if (meter && MeterShown) ShowWindow(meter, SW_HIDE);
  UpdateWindow(dialog);
  SetDlgItemTextA(dialog, ID_STATUS_LINE, "");
}

static void ReportSuccess(HWND dialog) {
  char text[DIALOG_TEXT_CAPACITY];
  FormatText(text, sizeof text, GetMessageText(MSG_FILES_UNZIPPED), FilesUnzipped);
  SetDlgItemTextA(dialog, ID_STATUS_LINE, text);
  if (!UnattendedMode) ShowBox(static_cast<HWND>(MainWindow), text, MB_OK_ONLY);
  // The command runs in the UnzipFolder; once started (or refused) the
  // dialog ends.
  if (IsDlgButtonChecked(dialog, ID_RUN_COMMAND) == BST_CHECKED && StartCommandInFolder())
    EndDialog(dialog, 1);
  if (UnattendedMode) PostMessageA(dialog, WM_COMMAND, ID_CLOSE, 0);
}

static void OnUnzip(HWND dialog) {
  MakeCloseTheDefault(dialog);
  HWND unzip = Item(dialog, ID_UNZIP);
  EnableWindow(unzip, FALSE);
  OverwriteWithoutPrompt = IsDlgButtonChecked(dialog, ID_OVERWRITE) == BST_CHECKED;
  if (AcceptFolder(dialog)) {
    SetDlgItemTextA(dialog, ID_STATUS_LINE, "");
    if (!ShowPasswordDialog(dialog)) {
      ProgramExitCode = EXIT_CODE_CANCELLED;
      EnableWindow(unzip, TRUE);
      return;
    }
    PrepareMeter(dialog);
    BytesWritten = 0;
    LastMeterUpdate = 0;
    FilesUnzipped = 0;
    CloseRequested = 0;
    int result = ExtractionRun();
    FinishMeter(dialog);
    if (result != 0) {
      SetDlgItemTextA(dialog, ID_STATUS_LINE, GetMessageText(MSG_UNZIP_ABORTED));
      EndDialog(dialog, 1);
    } else {
      ReportSuccess(dialog);
    }
  }
  EnableWindow(unzip, TRUE);
}

// ---- The other commands ---------------------------------------------------------

static void ShowHelp() {
  char text[HELP_BOX_CAPACITY];
  FormatHelpText(text, sizeof text, LastPathComponent(ModulePath));
  ShowBox(static_cast<HWND>(MainWindow), text, MB_OK_ONLY);
}

static void OnAbout(HWND dialog) {
  char text[ABOUT_BOX_CAPACITY];
  FormatAboutText(text, sizeof text, AboutText);
  ShowBox(dialog, text, MB_OK_ONLY);
}

static void OnBrowse(HWND dialog) {
  IMalloc* allocator = nullptr;
  if (FAILED(GetShellAllocator(&allocator)) || !allocator) return;
  char displayName[MAX_PATH + 1];
  BROWSEINFOA browse = {};
  browse.hwndOwner = dialog;
  browse.pszDisplayName = displayName;
  browse.lpszTitle = GetMessageText(MSG_BROWSE_TITLE);
  browse.ulFlags = BROWSE_FLAGS;
  if (LPITEMIDLIST chosen = BrowseForFolder(&browse)) {
    // The conversion writes at most MAX_PATH bytes, which the UnzipFolder holds.
    char path[UNZIP_FOLDER_CAPACITY];
    if (PathFromItemList(chosen, path)) {
      TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, path);
      SetDlgItemTextA(dialog, ID_FOLDER, UnzipFolder);
    }
    allocator->Free(chosen);
  }
  allocator->Release();
}

static INT_PTR OnCommand(HWND dialog, WPARAM command) {
  // Only clicks and their keyboard equivalents: the whole wParam is the id.
  switch (command) {
    case ID_UNZIP:
      OnUnzip(dialog);
      break;
    case ID_CLOSE:
      // During a run Close asks whether to abort; the run ends the dialog.
      if (RunInProgress)
        CloseRequested = 1;
      else
        EndDialog(dialog, 1);
      return TRUE;
    case ID_HELP:
      ShowHelp();
      break;
    case ID_ABOUT:
      OnAbout(dialog);
      break;
    case ID_ARCHIVE_MANAGER:
      if (RunArchiveManager()) EndDialog(dialog, 1);
      break;
    case ID_BROWSE:
      OnBrowse(dialog);
      break;
  }
  return FALSE;
}

// ---- The Meter's timer ---------------------------------------------------------

static INT_PTR OnTimer(HWND dialog, WPARAM timer) {
  // While a box of the dialog is up (an overwrite or disk prompt), wait for
  // the next tick.
  if (timer != METER_TIMER_ID || GetLastActivePopup(dialog) != dialog) return FALSE;
  if (MeterTimer) KillTimer(dialog, METER_TIMER_ID);
  MeterTimer = 0;
  HWND meter = Item(dialog, ID_METER);
  if (!meter || !RunInProgress || !MeterDueAtTimer(BytesWritten, Settings.totalSize)) return FALSE;
  ShowMeter(dialog);
  InvalidateRect(meter, nullptr, FALSE);
  return FALSE;
}

// The close box, Alt+F4 and the taskbar's Close arrive as SC_CLOSE (the low
// four bits of the command are the system's own), which the dialog manager
// would turn into Close. During a run the message pump asks whether to
// abort instead, and the dialog stays in view.
static const WPARAM SYSTEM_COMMAND_MASK = 0xFFF0;

static INT_PTR OnCloseRequest() {
  if (!RunInProgress) return FALSE;
  CloseRequested = 1;
  return TRUE;
}

static INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SETFONT:
      return OnSetFont(dialog);
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_TIMER:
      return OnTimer(dialog, wParam);
    case WM_SYSCOMMAND:
      return (wParam & SYSTEM_COMMAND_MASK) == SC_CLOSE ? OnCloseRequest() : FALSE;
    case WM_CLOSE:
      return OnCloseRequest();
    default:
      return FALSE;
  }
}

void RunMainDialog(const void* dialogTemplate) {
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                          nullptr, MainDialogProc, 0);
  MainWindow = nullptr;  // a box shown after the dialog must not name it as owner
}
