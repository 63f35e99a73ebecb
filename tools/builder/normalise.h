// Turns an input Zip archive into the plan of the archive the builder writes:
// every entry checked against what the extractor reads, and rewritten into a
// readable form where that is possible (true values in the local header,
// deflate in place of other methods, trimmed deflate data, no Zip64), or
// refused with the entry's name and the reason.
#pragma once

#include "mapped_file.h"
#include "zip_reader.h"
#include "zip_writer.h"

// input must stay mapped while the plan is used: entry data are views of it.
ArchivePlan NormaliseArchive(const MappedFile& input, const InputArchive& archive);

// Checks unencrypted entry data: a stored entry's CRC and size, or that a
// deflate stream inflates to the CRC and size given and where it ends.
// Returns an empty string when sound, else the problem; *used receives the
// bytes the deflate stream occupies.
std::string CheckEntryData(const uint8_t* data, uint64_t compressedSize, uint16_t method, uint32_t crc,
                           uint64_t uncompressedSize, uint64_t* used);

// Keeps the extra fields the extractor passes over harmlessly and drops the
// Zip64 field (values move into the headers) and the Unicode path field (the
// name in the header is the one every reader must use).
std::string FilterExtraField(const std::string& extra);
