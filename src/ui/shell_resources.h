// What start-up prepares for the windows: the dialog font for East-Asian and
// Thai code pages, and the folder-picker functions of Shell32, looked up at
// run time.
#pragma once

// Code pages whose dialogs get DialogFont.
const unsigned CODE_PAGE_THAI = 874;
const unsigned CODE_PAGE_JAPANESE = 932;
const unsigned CODE_PAGE_CHINESE_SIMPLIFIED = 936;
const unsigned CODE_PAGE_KOREAN = 949;
const unsigned CODE_PAGE_CHINESE_TRADITIONAL = 950;

// 1 when the code page gets the dialog font.
int CodePageNeedsDialogFont(unsigned codePage);

void CreateDialogFont(unsigned codePage);
void LoadShellFolderPicker();
void UnloadShellFolderPicker();
