// Where an entry lands and whether it may be written.
#pragma once

extern int OverwriteWithoutPrompt;

void JoinDestinationPath();
void CreatePathDirectories();
int ConfirmOverwrite();  // 1 extract, 0 skip; Cancel unwinds with code 1
