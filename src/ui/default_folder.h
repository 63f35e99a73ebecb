// The default UnzipFolder and the folder-name test.
#pragma once

int ChooseDefaultFolder(char* unzipFolder);
int FolderFromEnvironment(const char* variable, char* buffer);
int WindowsTempFolder(char* buffer);
int EnsureTempSubfolder(char* path);
int HasUnsupportedCharacters(const char* path);
