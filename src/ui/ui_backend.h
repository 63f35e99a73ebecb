// The window backend: everything the program asks of its windows, in its
// own terms. Two backends supply it: ui/win32/ (the real dialogs, over
// user32, gdi32 and Shell32) and ui/headless/ (the host front end's
// stand-in, which writes what a window would show to the transcript and
// takes the user's input from a script). Start-up reaches the windows only
// through here; what a dialog decides lives in the portable ui modules
// (dialog_text, meter, pump, dialog_font, default_folder, launch), which
// both backends call.
//
// Message boxes are not the window backend's: every box the program shows,
// the overwrite question and the disk prompts among them, goes through
// SysMessageBox of the platform seam, owned by MainWindow while the
// MainDialog is up.
#pragma once

#include "archive/walker.h"       // ShowStatusText, which a backend supplies
#include "engine/output_stage.h"  // UpdateMeter and PumpMessages, which a backend supplies
#include "platform/platform.h"

// ---- Start-up and shutdown ---------------------------------------------------

// Makes the dialog font when CodePageNeedsDialogFont says the code page
// gets one; both dialogs then use it.
void CreateDialogFont(unsigned codePage);
// Looks up the folder picker (Browse); where it is missing the MainDialog
// shows no Browse button. Shutdown lets it go.
void LoadShellFolderPicker();
void UnloadShellFolderPicker();
// Makes the Meter control known before the MainDialog that holds it.
void RegisterMeterClass();

// ---- The dialogs ----------------------------------------------------------------

// Runs the MainDialog as a modal dialog from dialogTemplate (the copy of
// the MessageTable's template that start-up made), until the user closes
// it. Each Unzip press runs an ExtractionRun (ui/main_dialog.h). MainWindow
// names the dialog while it is up and is null again on return.
void RunMainDialog(const void* dialogTemplate);
// The PasswordDialog, asked before a run when the archive is encrypted (at
// once 1 when it is not): sets the StoredPassword from what the user
// confirms. 1 to go on with the ExtractionRun, 0 to abandon it.
int ShowPasswordDialog(WindowHandle owner);

// ---- During a run ---------------------------------------------------------------
// The layers below declare these hooks in their own headers, included above:
//   UpdateMeter(percent)  the OutputStage's progress: the Meter's new position
//   PumpMessages()        between blocks: keeps the windows alive; 1 when the
//                         user confirmed the abort question
//   ShowStatusText()      the walker's new entry: the status line names it
//                         while the Meter is hidden
