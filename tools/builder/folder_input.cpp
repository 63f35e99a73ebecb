// Folder → temporary Zip archive. Entries are added in byte order of their
// names so that the same folder always gives the same archive; every folder
// is stored as a directory entry so that empty ones come out too.
#include "folder_input.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "build_error.h"
#include "entry_rules.h"
#include "format/zip_format.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace {

const int DEFLATE_BEST = 9;
const double PROGRESS_PRECISION = 0.01;

struct FolderItem {
  std::string name;  // the entry name: relative, '/' separators, folders end with '/'
  fs::path path;
  bool directory;
  uint64_t size;
};

std::vector<FolderItem> ListFolder(const fs::path& root) {
  std::vector<FolderItem> items;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
  if (error) throw ReadError("cannot read folder " + root.string() + ": " + error.message());
  for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) throw ReadError("cannot read folder " + root.string() + ": " + error.message());
    const fs::directory_entry& item = *walk;
    // Lexically: fs::relative would resolve a link to the file it names.
    std::string name = item.path().lexically_relative(root).generic_string();
    fs::file_status status = item.symlink_status();
    if (fs::is_directory(status)) {
      items.push_back({name + "/", item.path(), true, 0});
      continue;
    }
    // A link to a file is packed as the file; links to folders are not followed.
    if (fs::is_symlink(status)) status = item.status();
    if (!fs::is_regular_file(status))
      throw BuildError(item.path().string() + ": not a regular file or folder");
    items.push_back({name, item.path(), false, uint64_t(fs::file_size(item.path()))});
  }
  std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  return items;
}

void ReportProgress(zip_t*, double fraction, void*) { ProgressFraction(fraction); }

}  // namespace

TemporaryArchive::~TemporaryArchive() {
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

void PackFolder(const std::string& folder, const std::string& password, TemporaryArchive& archive) {
  std::vector<FolderItem> items = ListFolder(folder);
  if (items.empty()) throw BuildError("folder " + folder + " is empty: nothing to pack");
  uint64_t total = 0;
  for (const FolderItem& item : items) {
    std::string problem = NameProblem(item.name);
    if (!problem.empty()) throw BuildError(item.path.string() + ": " + problem);
    if (item.size > ZIP32_LIMIT) throw BuildError(item.path.string() + ": over 4 GiB; the extractor reads no Zip64");
    if (!item.directory) {
      // libzip opens the files only when it writes the archive, and its
      // error would not name the file: find an unreadable one here.
      FILE* probe = fopen(item.path.c_str(), "rb");
      if (!probe) throw ReadError("cannot read " + item.path.string());
      fclose(probe);
    }
    total += item.size;
  }

  std::string pattern = (fs::temp_directory_path() / "zsfx-build.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw WriteError("cannot make a temporary folder in " + fs::temp_directory_path().string());
  archive.folder = pattern;
  archive.path = pattern + "/folder.zip";

  int code = 0;
  zip_t* zip = zip_open(archive.path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!zip) throw WriteError("libzip cannot create " + archive.path);
  auto fail = [&](const std::string& what) {
    std::string message = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw WriteError(message);
  };
  for (const FolderItem& item : items) {
    zip_int64_t index;
    if (item.directory) {
      index = zip_dir_add(zip, item.name.c_str(), ZIP_FL_ENC_GUESS);
      if (index < 0) fail(item.path.string());
      struct stat info;
      if (stat(item.path.c_str(), &info) == 0) zip_file_set_mtime(zip, zip_uint64_t(index), info.st_mtime, 0);
      continue;
    }
    zip_source_t* source = zip_source_file(zip, item.path.c_str(), 0, -1);
    if (!source) fail(item.path.string());
    index = zip_file_add(zip, item.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      fail(item.path.string());
    }
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFAULT, DEFLATE_BEST) != 0) fail(item.path.string());
    if (!password.empty() &&
        zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
      fail(item.path.string());
  }
  ProgressStart("packing", total);
  zip_register_progress_callback_with_state(zip, PROGRESS_PRECISION, ReportProgress, nullptr, nullptr);
  if (zip_close(zip) != 0) fail("packing " + folder);
  ProgressFinish();
}
