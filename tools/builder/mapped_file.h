// A whole input file mapped read-only into memory, so that entry data can be
// copied from it without holding a second copy.
#pragma once

#include <stddef.h>
#include <stdint.h>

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
