// Placeholder until the user interface lands.
#include "ui/default_folder.h"
int ChooseDefaultFolder(char* unzipFolder) { return 0; }
int FolderFromEnvironment(const char* variable, char* buffer) { return 0; }
int WindowsTempFolder(char* buffer) { return 0; }
int EnsureTempSubfolder(char* path) { return 0; }
int HasUnsupportedCharacters(const char* path) { return 0; }
