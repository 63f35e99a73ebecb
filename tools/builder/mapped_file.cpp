// Read-only mapping of an input file.
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_error.h"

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
  if (file.size > 0) {
    void* view = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      close(fd);
      throw ReadError("cannot read " + path);
    }
    file.data = static_cast<const uint8_t*>(view);
    file.mapped = true;
  }
  close(fd);
}

MappedFile::~MappedFile() {
  if (mapped) munmap(const_cast<uint8_t*>(data), size);
}
