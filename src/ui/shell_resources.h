// What start-up prepares for the windows: the dialog font for East-Asian and
// Thai code pages, and the folder-picker functions of Shell32, looked up at
// run time.
#pragma once

void CreateDialogFont(unsigned codePage);
void LoadShellFolderPicker();
void UnloadShellFolderPicker();
