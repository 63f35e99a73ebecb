// The decoder's throughput against zlib and libdeflate on one corpus of
// about 100 MB made from files every Debian machine has (documentation
// text, shared libraries, a word list when there is one), compressed with
// zlib at levels 6 and 9. Every case reports output bytes per second;
// scripts/bench turns them into ratios against the references of the same
// run.
//
//   ours/memory    InflateMemory: the Window handed to the caller's buffer
//   ours/file      the full file path: InputStage reading the compressed file
//                  in 2,048-byte blocks, OutputStage writing 2,048-byte blocks
//                  with the CRC-32 to a scratch file
//   zlib/file      zlib's raw inflate under the same I/O pattern
//   zlib/memory    zlib, whole stream to whole output in one call
//   libdeflate/memory
//   memcpy         copying the output once: the ceiling
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/support/program_support.h"
#include "tests/support/reference_crc.h"

namespace fs = std::filesystem;

namespace {

const size_t CORPUS_TARGET = 100u << 20;
const size_t DOC_SHARE = 45u << 20;  // the rest comes from libraries
const int IO_BLOCK = 2048;

typedef std::vector<uint8_t> Bytes;

// Appends the files under root (sorted, so every run takes the same ones)
// until the corpus reaches limit. Gzipped documentation is unpacked.
void Gather(const char* root, size_t limit, Bytes& corpus) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    if (corpus.size() >= limit) return;
    Bytes content;
    if (file.extension() == ".gz") {
      gzFile gz = gzopen(file.c_str(), "rb");
      if (!gz) continue;
      uint8_t chunk[65536];
      int got;
      while ((got = gzread(gz, chunk, sizeof chunk)) > 0) content.insert(content.end(), chunk, chunk + got);
      gzclose(gz);
    } else {
      std::ifstream in(file, std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t take = std::min(content.size(), limit - corpus.size());
    corpus.insert(corpus.end(), content.begin(), content.begin() + take);
  }
}

Bytes Deflate(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = data.size();
  z.next_out = out.data();
  z.avail_out = out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Corpus {
  Bytes plain;
  Bytes stream[10];        // by level
  std::string streamFile[10];
  std::string folder;      // the scratch folder, drive C: of the host backend
};

Corpus& TheCorpus() {
  static Corpus c;
  if (!c.plain.empty()) return c;
  Gather("/usr/share/doc", DOC_SHARE, c.plain);
  Gather("/usr/share/dict", DOC_SHARE + (5u << 20), c.plain);
  Gather("/usr/lib/x86_64-linux-gnu", CORPUS_TARGET, c.plain);
  Gather("/usr/lib", CORPUS_TARGET, c.plain);
  char pattern[] = "/tmp/zsfx-bench.XXXXXX";
  c.folder = mkdtemp(pattern);
  HostReset();
  HostMapDrive('c', c.folder);
  for (int level : {6, 9}) {
    c.stream[level] = Deflate(c.plain, level);
    c.streamFile[level] = "stream" + std::to_string(level) + ".bin";
    std::ofstream(c.folder + "/" + c.streamFile[level], std::ios::binary)
        .write(reinterpret_cast<const char*>(c.stream[level].data()), c.stream[level].size());
  }
  PrepareProgram();
  fprintf(stderr, "corpus: %zu bytes; level 6: %zu, level 9: %zu compressed\n", c.plain.size(),
          c.stream[6].size(), c.stream[9].size());
  return c;
}

void Report(benchmark::State& state, const Corpus& c) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
}

void Check(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("output differs from the corpus");
}

void OursMemory(benchmark::State& state) {
  Corpus& c = TheCorpus();
  int level = int(state.range(0));
  Bytes out(c.plain.size());
  for (auto _ : state) {
    int n = InflateMemory(c.stream[level].data(), int(c.stream[level].size()), out.data(), int(out.size()));
    benchmark::DoNotOptimize(n);
  }
  Check(state, out == c.plain);
  Report(state, c);
}

void OursFile(benchmark::State& state) {
  Corpus& c = TheCorpus();
  int level = int(state.range(0));
  std::string in = "C:\\" + c.streamFile[level];
  uint32_t crc = 0;
  for (auto _ : state) {
    ArchiveFile = SysOpen(in.c_str(), OPEN_READ_DENY_WRITE);
    EntryBytesLeft = int32_t(c.stream[level].size());
    EntryEncrypted = 0;
    InputCount = 0;
    OutputFile = SysCreate("C:\\scratch.out");
    BeginEntryOutput();
    InflateStream();
    FinishEntryOutput();
    crc = CrcFinish();
    SysClose(OutputFile);
    SysClose(ArchiveFile);
  }
  Check(state, crc == ReferenceCrc(c.plain));
  Report(state, c);
}

void ZlibFile(benchmark::State& state) {
  Corpus& c = TheCorpus();
  int level = int(state.range(0));
  std::string in = c.folder + "/" + c.streamFile[level];
  std::string outName = c.folder + "/scratch.out";
  uint8_t input[IO_BLOCK], output[IO_BLOCK];
  uLong crc = 0;
  for (auto _ : state) {
    int fin = open(in.c_str(), O_RDONLY);
    int fout = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    z_stream z{};
    inflateInit2(&z, -15);
    crc = crc32(0, nullptr, 0);
    int r = Z_OK;
    while (r != Z_STREAM_END) {
      if (z.avail_in == 0) {
        ssize_t got = read(fin, input, IO_BLOCK);
        if (got <= 0) break;
        z.next_in = input;
        z.avail_in = uInt(got);
      }
      z.next_out = output;
      z.avail_out = IO_BLOCK;
      r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) break;
      size_t have = IO_BLOCK - z.avail_out;
      crc = crc32(crc, output, uInt(have));
      if (write(fout, output, have) != ssize_t(have)) break;
    }
    inflateEnd(&z);
    close(fin);
    close(fout);
  }
  Check(state, crc == ReferenceCrc(c.plain));
  Report(state, c);
}

void ZlibMemory(benchmark::State& state) {
  Corpus& c = TheCorpus();
  int level = int(state.range(0));
  Bytes out(c.plain.size());
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = c.stream[level].data();
    z.avail_in = uInt(c.stream[level].size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
    inflateEnd(&z);
  }
  Check(state, out == c.plain);
  Report(state, c);
}

void LibdeflateMemory(benchmark::State& state) {
  Corpus& c = TheCorpus();
  int level = int(state.range(0));
  Bytes out(c.plain.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t n = 0;
    benchmark::DoNotOptimize(libdeflate_deflate_decompress(d, c.stream[level].data(), c.stream[level].size(),
                                                           out.data(), out.size(), &n));
  }
  libdeflate_free_decompressor(d);
  Check(state, out == c.plain);
  Report(state, c);
}

void Memcpy(benchmark::State& state) {
  Corpus& c = TheCorpus();
  Bytes out(c.plain.size());
  for (auto _ : state) {
    memcpy(out.data(), c.plain.data(), c.plain.size());
    benchmark::ClobberMemory();
  }
  Report(state, c);
}

const int ITERATIONS = 3;
BENCHMARK(OursMemory)->Name("ours/memory")->Arg(6)->Arg(9)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(OursFile)->Name("ours/file")->Arg(6)->Arg(9)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibFile)->Name("zlib/file")->Arg(6)->Arg(9)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibMemory)->Name("zlib/memory")->Arg(6)->Arg(9)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(LibdeflateMemory)->Name("libdeflate/memory")->Arg(6)->Arg(9)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Name("memcpy")->Arg(0)->Iterations(ITERATIONS)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
