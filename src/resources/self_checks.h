// The start-up tests that refuse an incomplete, damaged or altered file.
#pragma once

void ImageCrcCheck();   // HeaderCorrupt on failure
void EndOfDirCheck();   // message 39 on failure
int EntryPointCheck();  // 1 when the entry point matches, 0 on any failure
