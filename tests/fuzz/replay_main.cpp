// A stand-alone driver for the fuzz targets, so that the sanitizer build of
// the tests can run them without libFuzzer: every file named (folders are
// walked) is run once, and then --mutations N mutants of them (random byte
// changes, insertions and cuts, from a fixed seed) are run as a smoke test.
//
//   walker_fuzz_replay [--mutations N] [--seed S] FILE_OR_FOLDER...
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
  int changes = 1 + int(random() % 4);
  for (int i = 0; i < changes; i++) {
    size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 4) {
      case 0:
      case 1:
        if (!bytes.empty()) bytes[at] = uint8_t(random());
        break;
      case 2:
        bytes.insert(bytes.begin() + long(at), uint8_t(random()));
        break;
      case 3:
        bytes.resize(at);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  unsigned seed = 1;
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--mutations" && i + 1 < argc) {
      mutations = atol(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = unsigned(atol(argv[++i]));
    } else if (std::filesystem::is_directory(a)) {
      for (auto& entry : std::filesystem::recursive_directory_iterator(a))
        if (entry.is_regular_file()) inputs.push_back(ReadAll(entry.path()));
    } else {
      inputs.push_back(ReadAll(a));
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "no inputs\n");
    return 2;
  }
  for (auto& input : inputs) LLVMFuzzerTestOneInput(input.data(), input.size());
  std::mt19937 random(seed);
  for (long m = 0; m < mutations; m++) {
    std::vector<uint8_t> mutant = inputs[random() % inputs.size()];
    Mutate(mutant, random);
    LLVMFuzzerTestOneInput(mutant.data(), mutant.size());
  }
  printf("%zu inputs and %ld mutants run\n", inputs.size(), mutations);
  return 0;
}
