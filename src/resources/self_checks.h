// The start-up tests that refuse an incomplete, damaged or altered program
// image. (The end record's check is archive/end_record_check.h.)
#pragma once

#include <stdint.h>

void ImageCrcCheck();   // HeaderCorrupt on failure
int EntryPointCheck();  // 1 when the entry point matches, 0 on any failure

// Where the PE's certificate table (an Authenticode signature) lies in the
// ArchiveFile, from the security entry of the data directories: both 0 for
// an unsigned file. 0 when the headers cannot be read.
int ReadCertificateTable(uint32_t* offset, uint32_t* size);
