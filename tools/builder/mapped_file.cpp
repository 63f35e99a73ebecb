// Read-only mappings: of an input file, and of a spill file once written.
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "build_error.h"

// The whole file is mapped private and read-only, and the descriptor is closed on every path out.
// Anything that is not a regular file is refused.
void MapFile(const std::string& path, MappedFile& file) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw ReadError("cannot open " + path);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw ReadError(path + ": not a regular file");
  }
  file.path = path;
  file.size = size_t(info.st_size);
  // mmap cannot map zero bytes, so an empty file keeps data as nullptr, size 0 and mapped false.
  if (file.size > 0) {
    void* view = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      close(fd);
      throw ReadError("cannot read " + path);
    }
    file.data = static_cast<const uint8_t*>(view);
    file.mapped = true;
  }
  // The mapping stays valid after the descriptor is closed.
  close(fd);
}

MappedFile::~MappedFile() {
  if (mapped) munmap(const_cast<uint8_t*>(data), size);
}

SpillFile::SpillFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zsfx-build.XXXXXX").string();
  // The file is unlinked as soon as it is made, so it leaves no name behind.
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) throw WriteError("cannot make a temporary file in " + std::filesystem::temp_directory_path().string());
  unlink(pattern.c_str());  // gone with the last descriptor or mapping
}

SpillFile::~SpillFile() { close(fd_); }

// Append loops over partial writes and retries after EINTR. A return of zero is treated as
// failure, so the loop cannot spin. size_ counts only the bytes actually written.
void SpillFile::Append(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(fd_, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw WriteError("cannot write a temporary file (disk full?)");
    bytes += done;
    count -= size_t(done);
    size_ += uint64_t(done);
  }
}

// This maps size_ bytes from offset 0. An empty spill file gives a MappedFile with no data.
std::shared_ptr<const MappedFile> SpillFile::Map() const {
  auto file = std::make_shared<MappedFile>();
  file->path = "(temporary file)";
  file->size = size_t(size_);
  if (size_ > 0) {
    void* view = mmap(nullptr, file->size, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view == MAP_FAILED) throw WriteError("cannot map a temporary file");
    file->data = static_cast<const uint8_t*>(view);
    file->mapped = true;
  }
  return file;
}
