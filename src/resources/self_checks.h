// The start-up tests that refuse an incomplete, damaged or altered program
// image. (The end record's check is archive/end_record_check.h.)
#pragma once

void ImageCrcCheck();   // HeaderCorrupt on failure
int EntryPointCheck();  // 1 when the entry point matches, 0 on any failure
