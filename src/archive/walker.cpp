// Placeholder until the archive module lands.
#include "archive/walker.h"
LocalHeaderFields LocalHeaderRecord;
char EntryName[ENTRY_NAME_CAPACITY];
int DescriptorFollows;
int FilesUnzipped;
void WalkArchive() {}
