// Writing the finished self-extractor, single-file or spanned.
#include "sfx_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_error.h"
#include "bytes.h"
#include "format/zip_format.h"
#include "progress.h"
#include "signatures.h"
#include "zip_reader.h"

namespace {

// A temporary file beside the output, renamed over it once complete.
struct PendingFile {
  std::string path;
  // Holds the mkstemp name until the rename succeeds, then is cleared so the destructor leaves the
  // finished output alone.
  std::string temporary;
  FILE* file = nullptr;

  explicit PendingFile(const std::string& target) : path(target), temporary(target + ".XXXXXX") {
    // mkstemp replaces the trailing XXXXXX inside the string's own buffer, so temporary names the
    // created file.
    int fd = mkstemp(temporary.data());
    if (fd < 0) throw WriteError("cannot create " + target);
    file = fdopen(fd, "wb");
    // A throwing constructor runs no destructor, so the descriptor and the file are released here
    // by hand.
    if (!file) {
      close(fd);
      unlink(temporary.c_str());
      throw WriteError("cannot create " + target);
    }
  }
  void Put(const uint8_t* bytes, size_t count) {
    if (count && fwrite(bytes, 1, count, file) != count) throw WriteError("cannot write " + path);
    ProgressAdvance(count);
  }
  void Commit() {
    // The file is detached before closing so the destructor never closes it twice; temporary stays
    // set, so a failure here still unlinks it.
    FILE* done = file;
    file = nullptr;
    if (fflush(done) != 0 || fsync(fileno(done)) != 0 || fclose(done) != 0) throw WriteError("cannot write " + path);
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (rename(temporary.c_str(), path.c_str()) != 0) throw WriteError("cannot rename the output to " + path);
    temporary.clear();
  }
  ~PendingFile() {
    if (file) fclose(file);
    if (!temporary.empty()) unlink(temporary.c_str());
  }
};

void CheckTotal(uint64_t totalSize) {
  if (totalSize > ZIP32_LIMIT) throw BuildError("the entries hold over 4 GiB in all; the extractor counts at most 4 GiB");
}

}  // namespace

std::vector<uint8_t> BuildProgramImage(const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                       const ProgramSettings& settings, uint64_t endRecordAt, uint64_t totalSize) {
  std::vector<uint8_t> image = stub.bytes;
  image.insert(image.end(), storedHeader.begin(), storedHeader.end());
  SettingsValues values;
  // Zip data begins right behind the stub and stored header: a 100000-byte stub with a 512-byte
  // header gives zipDataOffset 100512 and headerOffset 100000.
  values.zipDataOffset = uint32_t(image.size());
  values.headerOffset = storedHeader.empty() ? 0 : uint32_t(stub.bytes.size());
  values.eocdOffset = uint32_t(endRecordAt);
  // Callers keep these within 32 bits: end offsets by the MAX_SELF_EXTRACTOR check, totalSize by
  // CheckTotal.
  values.totalSize = uint32_t(totalSize);
  values.optionFlags = settings.optionFlags;
  values.imageCrc = settings.imageCrc;
  FillSettings(image, stub, values);
  return image;
}

uint64_t WriteSelfExtractor(const std::string& path, const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                            const ProgramSettings& settings, const ArchivePlan& plan) {
  const uint64_t programSize = stub.bytes.size() + storedHeader.size();
  const uint64_t archiveSize = ArchiveSize(plan);
  if (programSize + archiveSize > MAX_SELF_EXTRACTOR)
    throw BuildError("the self-extractor would take " + std::to_string(programSize + archiveSize) +
                     " bytes; the extractor reads at most 2 GiB");
  const uint64_t totalSize = TotalUncompressedSize(plan);
  CheckTotal(totalSize);
  // The file ends with the end record followed by the archive comment. With program 100512,
  // archive 5000 and comment 10, the record starts at 105512 − END_RECORD_SIZE − 10.
  const uint64_t endRecordAt = programSize + archiveSize - END_RECORD_SIZE - plan.comment.size();
  std::vector<uint8_t> image = BuildProgramImage(stub, storedHeader, settings, endRecordAt, totalSize);

  PendingFile out(path);
  ProgressStart("writing", programSize + archiveSize);
  out.Put(image.data(), image.size());
  // Passing programSize as the base makes every offset the writer records absolute in the output
  // file.
  ArchiveLayout layout = WriteArchive(plan, programSize, [&](const uint8_t* bytes, size_t count) { out.Put(bytes, count); });
  ProgressFinish();
  // The settings already written hold the planned end offset. A mismatch throws before Commit, so
  // the temporary file is removed and no output appears.
  if (programSize + layout.endRecordAt != endRecordAt || layout.size != archiveSize)
    throw InternalError("internal error: the archive's layout differs from its plan");
  out.Commit();
  return programSize + archiveSize;
}

RebaseResult RebaseZipOffsets(std::vector<uint8_t>& zip, size_t endRecordAt, uint32_t delta) {
  RebaseResult result;
  uint8_t* end = zip.data() + endRecordAt;
  uint32_t centralSize = Get32(end + END_DIRECTORY_SIZE);
  uint32_t centralAt = Get32(end + END_DIRECTORY_OFFSET);
  Put32(end + END_DIRECTORY_OFFSET, centralAt + delta);
  // A directory size beyond the end record cannot be walked. Only the end record's offset is
  // moved, and zero entries are reported.
  if (centralSize > endRecordAt) return result;
  size_t p = endRecordAt - centralSize;
  // Stops when a whole fixed header no longer fits before the end record, or at the first other
  // signature.
  while (p + CENTRAL_HEADER_SIZE <= endRecordAt && Get32(&zip[p]) == CENTRAL_HEADER_SIG) {
    uint8_t* c = &zip[p];
    result.entries++;
    // 32-bit sizes are summed into 64 bits, so the sum cannot wrap before CheckTotal sees it.
    result.totalSize += Get32(c + CENTRAL_UNCOMPRESSED_SIZE);
    if (Get16(c + CENTRAL_FLAGS) & FLAG_ENCRYPTED) result.encrypted = true;
    Put32(c + CENTRAL_LOCAL_OFFSET, Get32(c + CENTRAL_LOCAL_OFFSET) + delta);
    p += CENTRAL_HEADER_SIZE + Get16(c + CENTRAL_NAME_LENGTH) + Get16(c + CENTRAL_EXTRA_LENGTH) +
         Get16(c + CENTRAL_COMMENT_LENGTH);
  }
  return result;
}

uint64_t WriteSelfExtractorAsIs(const std::string& path, const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                ProgramSettings settings, const MappedFile& zip,
                                bool markEncrypted) {
  const uint64_t programSize = stub.bytes.size() + storedHeader.size();
  if (programSize + zip.size > MAX_SELF_EXTRACTOR) throw BuildError("the self-extractor would be over 2 GiB");
  size_t endAt = FindEndRecord(zip.data, zip.size);
  std::vector<uint8_t> bytes;
  uint64_t endRecordAt = 0;
  RebaseResult rebase;
  // Without an end record, endRecordAt stays 0 and the empty rebase result gives a total of 0.
  if (endAt == zip.size) {
    Warn(zip.path + ": no end-of-central-directory record; appended unchanged with no end-record check");
    bytes.assign(zip.data, zip.data + zip.size);
  } else {
    // Drop whatever lies in front of the archive, then move its offsets.
    uint64_t centralSize = Get32(zip.data + endAt + END_DIRECTORY_SIZE);
    uint64_t centralOffset = Get32(zip.data + endAt + END_DIRECTORY_OFFSET);
    uint64_t start = 0;
    // Bytes ahead of the archive are dropped: an end record at 9000 with directory size 1000 and
    // offset 3000 gives start 5000. When the sum exceeds endAt, nothing is dropped.
    if (centralSize + centralOffset <= endAt) start = endAt - centralSize - centralOffset;
    bytes.assign(zip.data + start, zip.data + zip.size);
    endAt -= start;
    rebase = RebaseZipOffsets(bytes, endAt, uint32_t(programSize));
    endRecordAt = programSize + endAt;
  }
  CheckTotal(rebase.totalSize);
  // settings is taken by value, so the flag changes only this build's copy.
  if (rebase.encrypted && markEncrypted) settings.optionFlags |= OPT_ENCRYPTED;
  std::vector<uint8_t> image = BuildProgramImage(stub, storedHeader, settings, endRecordAt, rebase.totalSize);
  PendingFile out(path);
  out.Put(image.data(), image.size());
  out.Put(bytes.data(), bytes.size());
  out.Commit();
  return programSize + bytes.size();
}

std::vector<VolumeInfo> WriteSpanned(const StubImage& stub, const std::vector<uint8_t>& storedHeader,
                                     const ProgramSettings& settings, const ArchivePlan& plan, const SpanOptions& span) {
  const uint64_t totalSize = TotalUncompressedSize(plan);
  CheckTotal(totalSize);
  if (span.diskSize > MAX_SELF_EXTRACTOR) throw UsageError("--span: a volume holds at most 2 GiB");
  // The end record lies on another volume: no end-record check (the
  // extractor skips it for spanned sets anyway).
  std::vector<uint8_t> program = BuildProgramImage(stub, storedHeader, settings, 0, totalSize);
  return WriteSpannedSet(program, plan, span);
}
