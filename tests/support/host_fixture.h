// Test support: a fresh host machine for each test, with drive C: mapped
// to a temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host path of a file under drive C:.
  std::string HostFile(const std::string& relative) const { return root + "/" + relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The transcript lines recorded so far.
  std::vector<std::string> Transcript() const;

  std::string root;  // the folder behind C:
};
