// The PasswordDialog: asks for the password of an encrypted archive before
// an ExtractionRun, and keeps what the user confirms as the StoredPassword
// (in memory only: never shown, written or logged, and wiped before its
// block is given back). Its template is stored compressed and inflated
// afresh each time the dialog is shown. Called by the MainDialog's Unzip
// command.
#include "ui/ui_backend.h"

#include <windows.h>

#include "base/recovery.h"
#include "base/text.h"
#include "engine/decrypt.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "resources/message_table.h"
#include "ui/win32/window_state.h"

static const char NO_MEMORY_FOR_RESOURCES[] = "no memory for resources";
// The text read from the edit control: at most PASSWORD_MAX_LENGTH
// characters and the terminator.
static const int PASSWORD_FIELD_CAPACITY = 256;

// Overwrites a password's bytes so that they do not linger in freed memory.
static void WipeText(char* text, int count) {
  volatile char* byte = text;
  for (int i = 0; i < count; i++) byte[i] = 0;
}

static void ForgetStoredPassword() {
  if (!StoredPassword) return;
  WipeText(StoredPassword, TextLength(StoredPassword));
  SysFree(StoredPassword);
  StoredPassword = nullptr;
}

static INT_PTR OnPasswordInit(HWND dialog) {
  if (UseDialogFont()) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont), TRUE);
  CentreOnScreen(dialog, nullptr);
  return TRUE;  // the system puts the focus on the first tab stop, the edit control
}

// The font message that comes while the dialog is created finds no edit
// control yet; the one sent by OnPasswordInit reaches it.
static INT_PTR OnPasswordFont(HWND dialog) {
  HWND edit = GetDlgItem(dialog, ID_PASSWORD);
  if (UseDialogFont() && edit)
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont), TRUE);
  return FALSE;
}

static void OnPasswordOk(HWND dialog) {
  char typed[PASSWORD_FIELD_CAPACITY];
  int length = GetDlgItemTextA(dialog, ID_PASSWORD, typed, PASSWORD_MAX_LENGTH + 1);
  if (length <= 0) return;  // an empty field: the dialog stays
  ForgetStoredPassword();
  StoredPassword = static_cast<char*>(SysAlloc(static_cast<size_t>(length) + 1));
  if (StoredPassword) {
    MemoryCopy(StoredPassword, typed, length);
    StoredPassword[length] = '\0';
  }
  WipeText(typed, PASSWORD_FIELD_CAPACITY);
  if (StoredPassword) EndDialog(dialog, 1);  // without memory the dialog stays open
}

static INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnPasswordInit(dialog);
    case WM_SETFONT:
      return OnPasswordFont(dialog);
    case WM_COMMAND:
      if (wParam == ID_PASSWORD_OK) OnPasswordOk(dialog);
      if (wParam == ID_PASSWORD_CANCEL) EndDialog(dialog, 0);
      return 0;
    default:
      return 0;
  }
}

int ShowPasswordDialog(WindowHandle owner) {
  if (!EntryEncrypted) return 1;
  uint8_t* inflated = static_cast<uint8_t*>(SysAlloc(PASSWORD_TEMPLATE_BUFFER_SIZE));
  if (!inflated) FatalMessageWithCode(EXIT_CODE_OTHER_FAILURE, NO_MEMORY_FOR_RESOURCES);
  // Never stores past the block; a damaged template makes the dialog
  // creation fail, which lets the run go on with the StoredPassword as it is.
  InflateMemory(CompressedPasswordTemplate, CompressedPasswordTemplateSize, inflated,
                PASSWORD_TEMPLATE_BUFFER_SIZE);
  int goOn = 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER_SIZE);
  void* dialogTemplate = block ? GlobalLock(block) : nullptr;
  if (dialogTemplate) {
    MemoryCopy(dialogTemplate, inflated, PASSWORD_TEMPLATE_BUFFER_SIZE);
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                             static_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                                             static_cast<HWND>(owner), PasswordDialogProc, 0);
    goOn = result != 0;  // also -1: a dialog that could not be made does not stop the run
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  SysFree(inflated);
  return goOn;
}
