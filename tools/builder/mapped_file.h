// A whole input file mapped read-only into memory, so that entry data can be
// copied from it without holding a second copy; and the SpillFile, where
// bytes the builder makes on its way are kept out of memory the same way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

struct MappedFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string path;
  bool mapped = false;  // false: data is a view of memory someone else owns

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
};

// Maps path into file (throws BuildError when it cannot be read).
void MapFile(const std::string& path, MappedFile& file);

// Bytes the builder makes on its way (an entry decoded from another method
// and deflated again), kept in an unnamed temporary file rather than in
// memory, then mapped read-only: however large the entry, the builder holds
// no more than a block of it. Throws WriteError when the file cannot be made
// or written.
class SpillFile {
 public:
  SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();

  void Append(const uint8_t* bytes, size_t count);
  uint64_t Size() const { return size_; }
  // What was written, mapped; the mapping outlives the SpillFile.
  std::shared_ptr<const MappedFile> Map() const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};
