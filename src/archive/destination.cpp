// Placeholder until the archive module lands.
#include "archive/destination.h"
int OverwriteWithoutPrompt = 1;
void JoinDestinationPath() {}
void CreatePathDirectories() {}
int ConfirmOverwrite() { return 1; }
