// Spanned sets: the archive written across disk folders DIR/disk1, DIR/disk2,
// ..., each holding its volume file and a .windows-label "PKBACK# 00N".
//
// Two forms. ".ZIP" volumes: disk 1 holds NAME.EXE (the program and the
// ArchiveHeader only) and NAME.ZIP, which starts with the spanning marker;
// every later disk holds a NAME.ZIP volume. ".EXE" volumes: disk 1 holds
// NAME.EXE, the program followed by the first part of the Zip data; every
// later disk holds a NAME.EXE volume of pure continuation data.
//
// The extractor reads the volumes strictly in order. A record signature or a
// local header that does not fit whole on a volume is read again from the
// start of the next one, and a local header's name, extra field and
// encryption header, and a data descriptor, are read on the current volume
// only; only entry data continues across a volume end. So:
//   - a local header with its name, extra field and encryption header is
//     never split: when it does not fit, the volume ends early and the
//     header starts the next volume;
//   - entry data may split anywhere, except that its last byte stays on the
//     volume of the data descriptor behind it (a descriptor is never split;
//     an entry with no data keeps its descriptor with its header);
//   - central directory headers and the end record are never split either,
//     so that the first central header, where the extractor stops, is found
//     whole.
// Offsets in the central directory are the standard ones of a spanned set:
// each local header's disk (counted from 0) and its offset within that
// volume file (for the ".EXE" form's disk 1, from the start of the program).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "zip_writer.h"

const uint64_t MIN_SPAN_SIZE = 64;

struct SpanOptions {
  uint64_t diskSize = 0;     // bytes of volume files per disk (disk 1: program included)
  bool exeVolumes = false;
  std::string disksFolder;   // DIR
  std::string baseName;      // NAME: the output's file name without its extension
};

struct VolumeInfo {
  std::string path;
  uint64_t size = 0;
};

// The label written on disk n (counted from 1).
std::string DiskLabel(int disk);
// The volume file names on a disk.
std::string ProgramFileName(const SpanOptions& options);  // NAME.EXE
std::string ZipVolumeName(const SpanOptions& options);    // NAME.ZIP

// Writes the whole set. program is the finished program image (template and
// ArchiveHeader, SettingsBlock filled); the Zip data follows it directly in
// the ".EXE" form. Returns the volume files written, in order.
std::vector<VolumeInfo> WriteSpannedSet(const std::vector<uint8_t>& program, const ArchivePlan& plan,
                                        const SpanOptions& options);
