// Folder input: packs a folder into a temporary Zip archive through libzip
// (deflate, or stored where deflate does not help; traditional encryption
// with a password), which then goes through the same checks as a Zip input.
#pragma once

#include <string>

struct TemporaryArchive {
  std::string folder;  // private temporary folder, removed with the object
  std::string path;    // the archive inside it
  TemporaryArchive() = default;
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;
  ~TemporaryArchive();
};

// Throws BuildError naming the file that cannot be packed.
void PackFolder(const std::string& folder, const std::string& password, TemporaryArchive& archive);
