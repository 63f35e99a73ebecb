// Assembles a self-extractor: program image (template with its SettingsBlock
// filled) | stored ArchiveHeader | Zip archive whose offsets are absolute
// file offsets, so the file is itself a valid Zip archive.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "mapped_file.h"
#include "span_writer.h"
#include "stub_image.h"
#include "zip_writer.h"

// The extractor positions its file with signed 32-bit offsets.
const uint64_t MAX_SELF_EXTRACTOR = 0x7FFFFFFF;

struct ProgramSettings {
  uint32_t optionFlags = 0;
  bool imageCrc = true;
};

// The template followed by the stored header, with the SettingsBlock filled
// for Zip data starting right behind it; archiveSize and endRecordAt (0 for
// none) place the end record, totalSize is the entries' uncompressed sum.
std::vector<uint8_t> BuildProgramImage(const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                       const ProgramSettings& settings, uint64_t endRecordAt, uint64_t totalSize);

// Writes OUT.exe (through a temporary file renamed at the end, so that a
// failed build leaves no half-written file). Returns the file's size.
uint64_t WriteSelfExtractor(const std::string& path, const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                            const ProgramSettings& settings, const ArchivePlan& plan);

// Wraps a Zip file as it stands, only its offsets moved: no checks, no
// rewriting (for testing the extractor against archives it must refuse).
// markEncrypted: set OPT_ENCRYPTED when a central header marks encryption.
uint64_t WriteSelfExtractorAsIs(const std::string& path, const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                ProgramSettings settings, const MappedFile& zip,
                                bool markEncrypted);

std::vector<VolumeInfo> WriteSpanned(const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                     const ProgramSettings& settings, const ArchivePlan& plan, const SpanOptions& span);

// Moves every offset of a Zip archive image that begins at file offset 0 by
// delta: each central header's local header offset and the end record's
// directory offset. Returns the entries' uncompressed sum and whether any is
// encrypted; stops at the first record that is not a central header.
struct RebaseResult {
  uint64_t totalSize = 0;
  bool encrypted = false;
  uint64_t entries = 0;
};
RebaseResult RebaseZipOffsets(std::vector<uint8_t>& zip, size_t endRecordAt, uint32_t delta);
