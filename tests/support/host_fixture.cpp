/*
 * Gives each test its own temporary folder behind drive C: and a freshly reset host. TearDown
 * resets the host before deleting the folder, and the file helpers resolve relative names through
 * HostFile.
 */
#include "tests/support/host_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host/host_platform.h"

void HostTest::SetUp() {
  char pattern[] = "/tmp/zsfx-test.XXXXXX";
  root = mkdtemp(pattern);
  HostReset();
  HostMapDrive('c', root);
  HostSetCurrentFolder("C:\\");
}

void HostTest::TearDown() {
  HostReset();
  std::filesystem::remove_all(root);
}

void HostTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path path = HostFile(relative);
  // Creating the parents lets a test write a nested name in one call.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HostTest::ReadFile(const std::string& relative) const {
  std::ifstream in(HostFile(relative), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HostTest::Exists(const std::string& relative) const {
  struct stat info;
  // stat succeeds for folders as well as files, so both count as existing.
  return stat(HostFile(relative).c_str(), &info) == 0;
}

std::vector<std::string> HostTest::Transcript() const { return HostTranscript(); }
