// Placeholder until the window code lands.
#include <windows.h>
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"
#include "ui/pump.h"
#include "ui/shell_resources.h"
void RunMainDialog(const void* dialogTemplate) {}
void RegisterMeterClass() {}
void UpdateMeter(unsigned percent) {}
// Writes only the terminator, so any caller gets an empty string; capacity must be at least one.
void FormatStatusText(char* buffer, int capacity) { buffer[0] = 0; }
void ShowStatusText() {}
// Always 0: the run is never abandoned here.
int PumpMessages() { return 0; }
// Always 1, so the run goes on without a password.
int ShowPasswordDialog(WindowHandle owner) { return 1; }
void CreateDialogFont(unsigned codePage) {}
void LoadShellFolderPicker() {}
void UnloadShellFolderPicker() {}
