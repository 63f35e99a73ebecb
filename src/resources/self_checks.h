// The start-up tests that refuse an incomplete, damaged or altered program
// image. (The end record's check is archive/end_record_check.h.)
#pragma once

void ImageCrcCheck();   // HeaderCorrupt on failure
int EntryPointCheck();  // 1 when the entry point matches, 0 on any failure
// 0 when the file carries an Authenticode signature that Windows finds does
// not match its contents; 1 otherwise, unsigned files and files Windows
// cannot check included (the certificate table's entry in the PE header is
// all that is read of an unsigned file).
int SignatureCheck();
