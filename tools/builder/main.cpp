// zsfx-build: the archive builder. Reads a folder or a Zip archive, checks and
// rewrites it into the form the extractor reads, and writes a self-extractor
// (or a spanned disk set) from the extractor template. See docs/builder.md.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>

#include "build_error.h"
#include "folder_input.h"
#include "header_writer.h"
#include "normalise.h"
#include "progress.h"
#include "resource_fields.h"
#include "sfx_output.h"

namespace fs = std::filesystem;

namespace {

// CheckPassword refuses a longer password, and only a folder input is ever encrypted with it.
const size_t MAX_PASSWORD = 254;  // what the extractor's password field takes
const char* const STUB_NAME = "zsfx.exe";

// CLI11 fills these fields in main, and passwordGiven is set after parsing. Build takes the
// Options by non-const reference because CheckPassword may replace password with the first line of
// passwordFile.
struct Options {
  std::string output;
  std::string input;
  std::string stub;
  HeaderTexts texts;
  bool installVerb = false;
  bool wait = false;
  std::string buttons;
  bool captionTitle = false;
  bool overwrite = false;
  bool unattended = false;
  std::string password;
  std::string passwordFile;
  bool passwordGiven = false;
  bool crcFromSections = false;  // the default; the option only says so
  bool crcFromStart = false;
  // Besides keeping OPT_CRC_FROM_SECTIONS out of ComputeFlags, this clears settings.imageCrc in
  // Build. It does so even when --flags sets the flags exactly.
  bool noImageCrc = false;
  // When non-empty, ParseFlags replaces ComputeFlags entirely, and Build then adds no
  // OPT_ENCRYPTED bit of its own.
  std::string flags;
  std::string span;
  bool exeVolumes = false;
  std::string disks;
  bool asIs = false;
  ResourceChoices resources;
  bool verbose = false;
  bool quiet = false;
};

// On failure readlink returns -1; the builder then uses ".", so the template candidates are looked
// up from the working directory. One byte of the buffer is held back because readlink writes no
// terminator.
std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = 0;
  return fs::path(path).parent_path().string();
}

// --stub, then ZSFX_STUB, then the template beside the builder, then the
// installed one (PREFIX/share/zsfx/zsfx.exe for PREFIX/bin/zsfx-build), then
// the win32 tree next to the host tree the builder was built in
// (build/host/tools/builder/zsfx-build and build/win32/zsfx.exe).
std::string FindStub(const std::string& given) {
  // An empty --stub value counts as not given, and an empty ZSFX_STUB counts as unset. Neither a
  // given path nor ZSFX_STUB is checked for existence here.
  if (!given.empty()) return given;
  if (const char* fromEnvironment = getenv("ZSFX_STUB"); fromEnvironment && *fromEnvironment) return fromEnvironment;
  fs::path here = ExecutableFolder();
  const fs::path candidates[] = {here / STUB_NAME, here / ZSFX_INSTALLED_TEMPLATE_DIR / STUB_NAME,
                                 here / ".." / ".." / ".." / "win32" / STUB_NAME};
  std::string tried;
  // Only a regular file matches, so a folder named zsfx.exe is passed over. Each path that was
  // tried is collected for the error message.
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate)) return candidate.lexically_normal().string();
    tried += (tried.empty() ? "" : ", ") + candidate.lexically_normal().string();
  }
  throw ReadError("no extractor template found: pass --stub FILE or set ZSFX_STUB (looked for " + tried + ")");
}

// stoull reads the leading digits and reports how many it used; the rest must be nothing, k/K or
// m/M. For example, "64k" gives 64 × 1024 = 65536. "1.44M" reads "1", which leaves ".44M", so it
// is refused.
uint64_t ParseSize(const std::string& text) {
  size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used, 10);
  } catch (const std::exception&) {
    throw UsageError("--span: not a size: " + text);
  }
  std::string suffix = text.substr(used);
  // For example, the largest value times the M factor is 2^40 × 2^20 = 2^60, which still fits in
  // 64 bits.
  const unsigned long long largest = 1ull << 40;  // far beyond any volume; keeps the products below from wrapping
  if (value > largest) throw UsageError("--span: too large: " + text);
  if (suffix == "k" || suffix == "K")
    value *= 1024;
  else if (suffix == "m" || suffix == "M")
    value *= 1024 * 1024;
  else if (!suffix.empty())
    throw UsageError("--span: not a size: " + text + " (bytes, or a number with k or M)");
  return value;
}

// The base is 16, so strtoull also takes a "0x" prefix: "0x1F" gives 31. An empty text is refused
// explicitly, because end would then point at its terminator. Trailing characters, ERANGE and
// anything above 32 bits are refused too.
uint32_t ParseFlags(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = strtoull(text.c_str(), &end, 16);
  if (text.empty() || *end || errno || value > 0xFFFFFFFFull) throw UsageError("--flags: not a 32-bit hexadecimal value: " + text);
  return uint32_t(value);
}

// Only the first line is read, in binary mode. A trailing CR is dropped, so a file with CRLF line
// endings gives the same password as one with LF. An empty file gives an empty string, which
// CheckPassword refuses.
std::string ReadPasswordFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ReadError("cannot read " + path);
  std::string password;
  std::getline(file, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// Used only when --flags is not given. A non-empty caption alone sets OPT_HEADER_CAPTION.
uint32_t ComputeFlags(const Options& options) {
  uint32_t flags = 0;
  if (options.overwrite) flags |= OPT_OVERWRITE;
  if (!options.texts.captionText.empty()) flags |= OPT_HEADER_CAPTION;
  if (options.unattended) flags |= OPT_UNATTENDED;
  // The image CRC leaves the PE headers out unless asked otherwise: signing
  // rewrites the header's checksum and certificate-table entry.
  if (!options.crcFromStart && !options.noImageCrc) flags |= OPT_CRC_FROM_SECTIONS;
  // OPT_EXE_VOLUMES is set only together with OPT_SPANNED; --exe-volumes without --span is refused
  // by CLI11 in any case.
  if (!options.span.empty()) flags |= OPT_SPANNED | (options.exeVolumes ? OPT_EXE_VOLUMES : 0);
  if (options.installVerb) flags |= OPT_INSTALL_VERB;
  if (options.wait) flags |= OPT_WAIT_COMMAND;
  if (options.captionTitle) flags |= OPT_CAPTION_TITLE;
  // "ok" sets no button bit, while "okcancel" sets both the buttons bit and the OK/Cancel bit.
  if (options.buttons == "yesno") flags |= OPT_STARTUP_BUTTONS;
  if (options.buttons == "okcancel") flags |= OPT_STARTUP_BUTTONS | OPT_STARTUP_OKCANCEL;
  return flags;
}

// "0x" and at most eight hex digits, plus the terminator, take 11 of the 16 bytes.
std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// It only warns and never throws. It runs before the input or any option value is examined.
// "--buttons ok" is not warned about, since it adds no flag.
void CheckOptionPairs(const Options& options) {
  if (!options.buttons.empty() && options.buttons != "ok" && options.texts.startupMessage.empty())
    Warn("--buttons has no effect without --message");
  if ((!options.texts.commandArguments.empty() || options.installVerb || options.wait) &&
      options.texts.commandFile.empty())
    Warn("--args, --install-verb and --wait have no effect without --run");
  // --crc-from-sections counts here even though it is the default. --no-image-crc is not listed,
  // since it also clears imageCrc, which is a setting separate from the flags.
  if (!options.flags.empty() && (options.overwrite || options.unattended || options.crcFromSections ||
                                 options.crcFromStart || options.installVerb || options.captionTitle ||
                                 !options.buttons.empty()))
    Warn("--flags sets the option flags exactly; the other flag options are ignored");
}

// The password checks: only a folder is encrypted, and only with a password
// the user can type into the extractor's field.
void CheckPassword(Options& options, bool folderInput) {
  // passwordGiven is needed because CLI11 leaves the field empty both for "--password ''" and for
  // no option at all.
  if (options.passwordGiven && options.password.empty()) throw UsageError("--password: empty password");
  if (!options.passwordFile.empty()) {
    // --password-file excludes --password, so no given password is overwritten here.
    options.password = ReadPasswordFile(options.passwordFile);
    if (options.password.empty()) throw UsageError(options.passwordFile + ": empty password");
  }
  if (options.password.empty()) return;
  if (!folderInput) throw UsageError("--password encrypts a folder input; a Zip input keeps its own encryption");
  if (options.password.size() > MAX_PASSWORD)
    throw UsageError("--password: the extractor takes passwords of at most " + std::to_string(MAX_PASSWORD) +
                     " characters");
  // The loop stops at the first byte outside 0x20..0x7E, so the warning appears at most once and
  // the password is kept as it is.
  for (unsigned char c : options.password) {
    if (c < 0x20 || c > 0x7E) {
      Warn("the password holds characters outside printable ASCII; the user must be able to type the same bytes");
      break;
    }
  }
}

// The input as the archive the builder writes: a folder is packed first,
// then every entry is checked and rewritten.
ArchivePlan PlanArchive(const Options& options, bool folderInput, TemporaryArchive& packed, MappedFile& zip) {
  // For a folder, packed receives the temporary archive, and that archive is what gets mapped.
  // Build declares packed before zip, so the mapping is removed before the folder.
  std::string zipPath = options.input;
  if (folderInput) {
    PackFolder(options.input, options.password, packed);
    zipPath = packed.path;
  }
  MapFile(zipPath, zip);
  // options.input, not the temporary path, is the name used in messages.
  InputArchive archive = ReadZipArchive(zip.data, zip.size, options.input);
  uint64_t toCheck = 0;
  // The progress total is the sum of compressed sizes. This matches CheckEntryData, which advances
  // by compressed bytes as it hands them to zlib.
  for (const InputEntry& entry : archive.entries) toCheck += entry.compressedSize;
  ProgressStart("checking", toCheck);
  ArchivePlan plan = NormaliseArchive(zip, archive);
  ProgressFinish();
  Note(std::to_string(plan.entries.size()) + " entries, " + std::to_string(TotalUncompressedSize(plan)) +
       " bytes uncompressed");
  return plan;
}

// The cheap checks of options, input, password and span come first. The header texts are checked
// before the template is loaded and before any folder is packed, so a text that is too long fails
// early. Failures leave Build as exceptions, which main turns into exit statuses.
int Build(Options& options) {
  QuietMode = options.quiet;
  VerboseMode = options.verbose;
  CheckOptionPairs(options);

  // A path that is neither a folder nor a regular file is refused before any other check.
  const bool folderInput = fs::is_directory(options.input);
  if (!folderInput && !fs::is_regular_file(options.input)) throw ReadError(options.input + ": no such file or folder");
  CheckPassword(options, folderInput);
  // --as-is takes only a Zip file and never writes a spanned set.
  if (options.asIs && (folderInput || !options.span.empty()))
    throw UsageError("--as-is wraps a Zip file into a single self-extractor");
  if (fs::is_directory(options.output)) throw UsageError("-o " + options.output + ": is a folder");
  SpanOptions span;
  if (!options.span.empty()) {
    span.diskSize = ParseSize(options.span);
    span.exeVolumes = options.exeVolumes;
    span.disksFolder = options.disks;
    // For example, "-o dist/setup.exe" gives "setup". "-o out/" has an empty stem and is refused.
    span.baseName = fs::path(options.output).stem().string();
    if (span.baseName.empty()) throw UsageError("-o " + options.output + ": no file name");
  }

  const std::vector<uint8_t> header = BuildArchiveHeader(options.texts);
  const std::string stubPath = FindStub(options.stub);
  StubImage stub = LoadStub(stubPath);
  // The resources are changed in the template bytes before anything is written from them.
  ApplyResourceChoices(stub.bytes, options.resources, stubPath);
  Note("template " + std::to_string(stub.bytes.size()) + " bytes, settings block at " + std::to_string(stub.settingsAt) +
       ", entry point " + Hex(stub.entryPoint));
  ProgramSettings settings;
  settings.imageCrc = !options.noImageCrc;
  const bool exactFlags = !options.flags.empty();
  // With --flags the value is used exactly as given; otherwise it is derived from the other
  // options.
  settings.optionFlags = exactFlags ? ParseFlags(options.flags) : ComputeFlags(options);

  TemporaryArchive packed;  // outlives the mapping of the archive inside it
  MappedFile zip;
  // The as-is path maps the input directly, with no packing and no checks, and passes along
  // whether the flags were derived rather than given.
  if (options.asIs) {
    MapFile(options.input, zip);
    uint64_t size = WriteSelfExtractorAsIs(options.output, stub, header, settings, zip, !exactFlags);
    Note("wrote " + options.output + " (" + std::to_string(size) + " bytes, archive unchecked)");
    return int(ExitStatus::Built);
  }
  const ArchivePlan plan = PlanArchive(options, folderInput, packed, zip);
  // The encrypted bit is added only to derived flags and is never added to a value given with
  // --flags.
  if (AnyEncrypted(plan) && !exactFlags) settings.optionFlags |= OPT_ENCRYPTED;
  Note("option flags " + Hex(settings.optionFlags));

  // A spanned set goes to the disks folder under baseName; otherwise one file goes to the output
  // path.
  if (!options.span.empty()) {
    std::vector<VolumeInfo> volumes = WriteSpanned(stub, header, settings, plan, span);
    for (size_t i = 0; i < volumes.size(); i++)
      Note("disk " + std::to_string(i + 1) + ": " + volumes[i].path + " (" + std::to_string(volumes[i].size) + " bytes)");
    return int(ExitStatus::Built);
  }
  uint64_t size = WriteSelfExtractor(options.output, stub, header, settings, plan);
  Note("wrote " + options.output + " (" + std::to_string(size) + " bytes: program " + std::to_string(stub.bytes.size()) +
       ", header " + std::to_string(header.size()) + ")");
  return int(ExitStatus::Built);
}

}  // namespace

// Parsing comes first, then Build. BuildError carries its own exit status, and any other exception
// gives ExitStatus::Failed.
int main(int argc, char** argv) {
  Options options;
  CLI::App app{"zsfx-build: makes a Zorbex Self-Extractor from a folder or a Zip archive", "zsfx-build"};
  app.set_version_flag("--version", std::string("zsfx-build ") + ZSFX_VERSION);
  app.add_option("-o,--output", options.output, "the self-extractor to write (OUT.exe)")->required();
  app.add_option("input", options.input, "a folder, or an existing .zip")->required();
  app.add_option("--stub", options.stub, "extractor template (default: ZSFX_STUB, else zsfx.exe beside the builder, installed or built)");
  app.add_option("--folder", options.texts.defaultFolder, "default unzip folder");
  app.add_option("--run", options.texts.commandFile, "command started after extraction");
  app.add_option("--args", options.texts.commandArguments, "arguments of the command");
  app.add_flag("--install-verb", options.installVerb, "start the command with the verb \"Install\"");
  app.add_flag("--wait", options.wait, "wait for the command and exit with its exit code");
  app.add_option("--message", options.texts.startupMessage, "start-up message");
  app.add_option("--buttons", options.buttons, "buttons of the start-up message")
      ->check(CLI::IsMember({"ok", "yesno", "okcancel"}));
  app.add_option("--caption", options.texts.captionText, "caption text");
  app.add_flag("--caption-title", options.captionTitle, "use the caption as the window title");
  app.add_option("--about", options.texts.aboutText, "About text");
  app.add_option("--info", options.texts.infoText, "text shown by -info");
  app.add_flag("--overwrite", options.overwrite, "overwrite without prompting by default");
  app.add_flag("--unattended", options.unattended, "unattended by default");
  auto* password = app.add_option("--password", options.password,
                                  "folder input: encrypt every entry with traditional Zip encryption");
  app.add_option("--password-file", options.passwordFile, "as --password, read from the first line of FILE")
      ->excludes(password);
  auto* sections = app.add_flag("--crc-from-sections", options.crcFromSections,
                                "image CRC from the section table on, past the headers signing changes (default)");
  auto* fromStart = app.add_flag("--crc-from-start", options.crcFromStart,
                                 "image CRC over the whole program image from offset 0 (fails once the file is signed)")
                        ->excludes(sections);
  app.add_flag("--no-image-crc", options.noImageCrc, "no image CRC")->excludes(sections)->excludes(fromStart);
  app.add_option("--flags", options.flags, "set the option flags exactly (0xHEX)");
  auto* span = app.add_option("--span", options.span, "spanned set: bytes per disk (k and M suffixes)");
  // --exe-volumes and --disks each need --span, and --span needs --disks, so a spanned set always
  // has a disks folder.
  app.add_flag("--exe-volumes", options.exeVolumes, "spanned set with .EXE volumes")->needs(span);
  auto* disks = app.add_option("--disks", options.disks, "folder of the disk folders disk1, disk2, ...")->needs(span);
  span->needs(disks);
  app.add_flag("--admin", options.resources.admin, "request administrator rights when run (requireAdministrator)");
  app.add_option("--product-name", options.resources.productName, "product name in the version information");
  app.add_option("--product-version", options.resources.productVersion, "product version in the version information");
  app.add_flag("--as-is", options.asIs, "wrap a Zip file unchecked, only its offsets moved (testing)");
  app.add_flag("-v,--verbose", options.verbose, "describe what was written");
  app.add_flag("-q,--quiet", options.quiet, "no warnings, no progress");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the help, the version or what is wrong; its own codes
    // (0 for --help and --version, 100 and more for errors) are not passed on.
    return app.exit(error) == 0 ? int(ExitStatus::Built) : int(ExitStatus::Usage);
  }
  // This is read only after a successful parse.
  options.passwordGiven = password->count() > 0;

  try {
    return Build(options);
  } catch (const BuildError& error) {
    // An exception may leave Build between ProgressStart and ProgressFinish, so ProgressFinish is
    // called here before the message is printed.
    ProgressFinish();
    fprintf(stderr, "zsfx-build: error: %s\n", error.what());
    return int(error.status);
  } catch (const std::exception& error) {
    // Not a check that failed: no memory, or a library or file system call
    // that threw.
    ProgressFinish();
    fprintf(stderr, "zsfx-build: error: %s\n", error.what());
    return int(ExitStatus::Failed);
  }
}
