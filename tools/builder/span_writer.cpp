// Writes a spanned set volume by volume (layout described in span_writer.h).
#include "span_writer.h"

#include <stdio.h>

#include <filesystem>

#include "build_error.h"
#include "bytes.h"
#include "format/zip_format.h"
#include "progress.h"
#include "signatures.h"

namespace fs = std::filesystem;

namespace {

struct VolumeWriter {
  const SpanOptions* options = nullptr;
  const std::vector<uint8_t>* program = nullptr;
  std::vector<VolumeInfo> volumes;
  std::vector<fs::path> written;  // every file and folder made, removed again if the set fails
  FILE* file = nullptr;
  uint64_t fill = 0;       // bytes in the current volume file
  uint64_t capacity = 0;   // bytes the current volume file may hold

  int Index() const { return int(volumes.size()) - 1; }
  uint64_t Remaining() const { return capacity - fill; }
};

fs::path DiskFolder(const SpanOptions& options, int disk) {
  return fs::path(options.disksFolder) / ("disk" + std::to_string(disk));
}

void WriteFile(VolumeWriter& writer, const fs::path& path, const uint8_t* bytes, size_t count) {
  writer.written.push_back(path);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) throw WriteError("cannot create " + path.string());
  bool ok = fwrite(bytes, 1, count, file) == count;
  if (fclose(file) != 0) ok = false;
  if (!ok) throw WriteError("cannot write " + path.string());
}

void Write(VolumeWriter& writer, const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (fwrite(bytes, 1, count, writer.file) != count) throw WriteError("cannot write " + writer.volumes.back().path);
  writer.fill += count;
  writer.volumes.back().size += count;
  ProgressAdvance(count);
}

void CloseVolume(VolumeWriter& writer) {
  if (writer.file && fclose(writer.file) != 0) throw WriteError("cannot write " + writer.volumes.back().path);
  writer.file = nullptr;
}

// Starts the next volume on the next disk.
void StartVolume(VolumeWriter& writer) {
  CloseVolume(writer);
  const SpanOptions& options = *writer.options;
  const int disk = int(writer.volumes.size()) + 1;
  if (disk > int(ENTRY_COUNT_LIMIT)) throw BuildError("more than 65,535 disks");
  fs::path folder = DiskFolder(options, disk);
  std::error_code error;
  if (!fs::exists(folder)) writer.written.push_back(folder);
  fs::create_directories(folder, error);
  if (error) throw WriteError("cannot create " + folder.string() + ": " + error.message());
  std::string label = DiskLabel(disk);
  WriteFile(writer, folder / ".windows-label", reinterpret_cast<const uint8_t*>(label.data()), label.size());

  const std::vector<uint8_t>& program = *writer.program;
  const bool first = disk == 1;
  writer.capacity = options.diskSize;
  if (first && !options.exeVolumes) {
    // Disk 1 of the ".ZIP" form carries the program as a file of its own.
    WriteFile(writer, folder / ProgramFileName(options), program.data(), program.size());
    writer.capacity -= program.size();
  }
  fs::path path = folder / (options.exeVolumes ? ProgramFileName(options) : ZipVolumeName(options));
  writer.written.push_back(path);
  writer.file = fopen(path.c_str(), "wb");
  if (!writer.file) throw WriteError("cannot create " + path.string());
  writer.volumes.push_back({path.string(), 0});
  writer.fill = 0;
  if (first && options.exeVolumes) Write(writer, program.data(), program.size());
  if (first && !options.exeVolumes) {
    uint8_t marker[ZIP_SIGNATURE_SIZE];
    Put32(marker, DATA_DESCRIPTOR_SIG);  // the spanning marker; "PK00" if the set stays one volume
    Write(writer, marker, sizeof marker);
  }
}

// Bytes that must stay together on one volume.
void PutWhole(VolumeWriter& writer, const std::vector<uint8_t>& bytes, const std::string& what) {
  if (bytes.size() > writer.Remaining()) {
    // Disk 1 may have no room left beside the program: the data then starts
    // on disk 2, which the extractor asks for when it finds nothing more.
    StartVolume(writer);
    if (bytes.size() > writer.Remaining())
      throw UsageError("--span " + std::to_string(writer.options->diskSize) + " is too small: " + what + " needs " +
                       std::to_string(bytes.size()) + " bytes on one disk");
  }
  Write(writer, bytes.data(), bytes.size());
}

// Entry data, which may split anywhere, followed by reserve bytes (the data
// descriptor) that must share a volume with the data's last byte.
void PutSplittable(VolumeWriter& writer, const uint8_t* data, uint64_t count, uint64_t reserve) {
  while (count > 0) {
    uint64_t room = writer.Remaining();
    if (count + reserve <= room) {
      Write(writer, data, count);
      return;
    }
    // Hold back the last byte when only the descriptor does not fit, so
    // that the byte and the descriptor move on together.
    uint64_t now = count <= room ? count - 1 : room;
    Write(writer, data, now);
    data += now;
    count -= now;
    StartVolume(writer);
  }
}

}  // namespace

std::string DiskLabel(int disk) {
  char label[32];
  snprintf(label, sizeof label, "PKBACK# %03d", disk);
  return label;
}

std::string ProgramFileName(const SpanOptions& options) { return options.baseName + ".EXE"; }
std::string ZipVolumeName(const SpanOptions& options) { return options.baseName + ".ZIP"; }

std::vector<VolumeInfo> WriteSpannedSet(const std::vector<uint8_t>& program, const ArchivePlan& plan,
                                        const SpanOptions& options) {
  if (options.diskSize < MIN_SPAN_SIZE) throw UsageError("--span must be at least " + std::to_string(MIN_SPAN_SIZE) + " bytes");
  if (program.size() >= options.diskSize)
    throw UsageError("--span " + std::to_string(options.diskSize) + " is too small: the program alone takes " +
                     std::to_string(program.size()) + " bytes of disk 1");
  CheckEntryCount(plan.entries.size());

  VolumeWriter writer;
  writer.options = &options;
  writer.program = &program;
  ProgressStart("writing", ArchiveSize(plan) + program.size());
  if (!fs::exists(options.disksFolder)) writer.written.push_back(options.disksFolder);
  try {
    StartVolume(writer);
    std::vector<uint16_t> localDisk;
    std::vector<uint32_t> localAt;
    for (const OutputEntry& entry : plan.entries) {
      const std::string what = "the header of entry \"" + entry.name + "\"";
      std::vector<uint8_t> head = LocalHeaderBytes(entry);
      uint64_t inHead = entry.Encrypted() ? ENCRYPTION_HEADER_SIZE : 0;
      head.insert(head.end(), entry.data, entry.data + inHead);
      std::vector<uint8_t> tail;
      if (entry.HasDescriptor()) tail = DescriptorBytes(entry);
      const uint64_t body = entry.compressedSize - inHead;
      if (body == 0) head.insert(head.end(), tail.begin(), tail.end());
      PutWhole(writer, head, what);
      localDisk.push_back(uint16_t(writer.Index()));
      localAt.push_back(uint32_t(writer.fill - head.size()));
      if (body > 0) {
        PutSplittable(writer, entry.data + inHead, body, tail.size());
        Write(writer, tail.data(), tail.size());
      }
    }
    int centralDisk = -1;
    uint32_t centralAt = 0;
    uint64_t centralSize = 0;
    uint16_t entriesOnLastDisk = 0;
    for (size_t i = 0; i < plan.entries.size(); i++) {
      std::vector<uint8_t> header = CentralHeaderBytes(plan.entries[i], localDisk[i], localAt[i]);
      int diskBefore = writer.Index();
      PutWhole(writer, header, "the central directory header of \"" + plan.entries[i].name + "\"");
      if (writer.Index() != diskBefore) entriesOnLastDisk = 0;
      entriesOnLastDisk++;
      if (centralDisk < 0) {
        centralDisk = writer.Index();
        centralAt = uint32_t(writer.fill - header.size());
      }
      centralSize += header.size();
    }
    std::vector<uint8_t> probe = EndRecordBytes(0, 0, 0, 0, 0, 0, plan.comment);
    if (probe.size() > writer.Remaining()) {
      StartVolume(writer);
      entriesOnLastDisk = 0;
    }
    if (centralDisk < 0) {
      centralDisk = writer.Index();
      centralAt = uint32_t(writer.fill);
    }
    const uint16_t count = uint16_t(plan.entries.size());
    PutWhole(writer,
             EndRecordBytes(uint16_t(writer.Index()), uint16_t(centralDisk), entriesOnLastDisk, count,
                            uint32_t(centralSize), centralAt, plan.comment),
             "the end-of-central-directory record");
    if (!options.exeVolumes && writer.volumes.size() == 1) {
      uint8_t marker[ZIP_SIGNATURE_SIZE];
      Put32(marker, SPAN_SINGLE_MARKER_SIG);
      if (fseek(writer.file, 0, SEEK_SET) != 0 || fwrite(marker, 1, sizeof marker, writer.file) != sizeof marker)
        throw WriteError("cannot write " + writer.volumes.back().path);
    }
    CloseVolume(writer);
  } catch (...) {
    // A set that could not be finished is no set: take back what was made,
    // newest first, so that folders are empty when their turn comes.
    if (writer.file) fclose(writer.file);
    ProgressFinish();
    std::error_code ignored;
    for (auto made = writer.written.rbegin(); made != writer.written.rend(); ++made) fs::remove(*made, ignored);
    throw;
  }
  ProgressFinish();
  // Disks of an earlier, longer set are reported, never deleted.
  for (int disk = int(writer.volumes.size()) + 1; fs::exists(DiskFolder(options, disk)); disk++)
    Warn(DiskFolder(options, disk).string() + " is left over from an earlier set");
  return writer.volumes;
}
