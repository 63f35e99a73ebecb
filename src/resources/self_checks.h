// The start-up tests that refuse an incomplete, damaged or altered program
// image. (The end record's check is archive/end_record_check.h.)
#pragma once

#include <stdint.h>

void ImageCrcCheck();   // HeaderCorrupt on failure
int EntryPointCheck();  // 1 when the entry point matches, 0 on any failure
// 0 when the file carries an Authenticode signature that Windows finds is
// no longer what the signer made (docs/builder.md); 1 otherwise, unsigned
// files and files Windows cannot check included. Of an unsigned file only
// the certificate table's entry in the PE header is read.
int SignatureCheck();

// Where the PE's certificate table (an Authenticode signature) lies in the
// ArchiveFile, from the security entry of the data directories: both 0 for
// an unsigned file. 0 when the headers cannot be read.
int ReadCertificateTable(uint32_t* offset, uint32_t* size);
