// resgen: the build-time generator of the extractor's embedded resources.
//
//   resgen MESSAGES.txt DIALOGS.txt OUT.cpp
//
// Reads the numbered table of message texts and the tables of dialog
// controls, builds the inflated MessageTable (texts 0 to 52, each
// zero-terminated, then the MainDialog template as entry 53) and the
// PasswordDialog template, compresses both as raw DEFLATE (no zlib or gzip
// wrapper: the extractor's own decoder reads bare RFC 1951 streams) and
// writes them, with the MessageOffsets, as C++ arrays for the stub's data.
//
// It refuses (exit status 1, no output file) anything the extractor could
// not hold: a table whose inflated form would reach the loader's guard
// bytes, a MainDialog template whose 1,024-byte copy would leave the
// resident block, a password template larger than its 600-byte buffer.
// The layout constants come from the extractor's own header, so the two
// cannot drift apart.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/settings_block.h"
#include "format/zip_format.h"
#include "resources/message_table.h"

namespace {

// The loader keeps two guard bytes at the end of its working buffer; the
// inflated table must stop short of them.
const int GUARD_BYTES = 2;
const int TABLE_CAPACITY = MESSAGE_TABLE_SIZE - GUARD_BYTES;
const int TEXT_COUNT = MESSAGE_COUNT - 1;

// DLGTEMPLATE style bit that announces the point size and face name.
const uint32_t DS_SETFONT_BIT = 0x40;
// Predefined window classes, stored as 0xFFFF and an ordinal.
const std::map<std::string, uint16_t> PREDEFINED_CLASSES = {
    {"button", 0x80}, {"edit", 0x81}, {"static", 0x82}};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
  throw Failure(where + ":" + std::to_string(line) + ": " + what);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Tokens ---------------------------------------------------------------
// A line splits into words separated by blanks; a word that starts with a
// double quote runs to the closing quote and is unescaped. A '#' outside
// quotes starts a comment.
struct Token {
  std::string text;
  bool quoted;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<Token> SplitLine(const std::string& line, const std::string& where, int number) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text;
      i++;
      for (;;) {
        if (i >= line.size()) Fail(where, number, "unterminated quoted text");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          text += d;
          continue;
        }
        if (i >= line.size()) Fail(where, number, "backslash at the end of the line");
        char e = line[i++];
        if (e == 'n') {
          text += '\n';
        } else if (e == '"' || e == '\\') {
          text += e;
        } else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 &&
                   HexDigit(line[i + 1]) >= 0) {
          text += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
          i += 2;
        } else {
          Fail(where, number, std::string("unknown escape \\") + e);
        }
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        Fail(where, number, "text runs on behind its closing quote");
      tokens.push_back({text, true});
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '"' && line[i] != '#')
        i++;
      tokens.push_back({line.substr(start, i - start), false});
    }
  }
  return tokens;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Parses a plain (unquoted) number: decimal, or hex with 0x; in [low, high].
long long Number(const Token& token, long long low, long long high, const std::string& where,
                 int line) {
  if (token.quoted || token.text.empty()) Fail(where, line, "expected a number, got text");
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(token.text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') Fail(where, line, "not a number: " + token.text);
  if (value < low || value > high)
    Fail(where, line, token.text + " is out of range " + std::to_string(low) + ".." +
                          std::to_string(high));
  return value;
}

const std::string& Text(const Token& token, const std::string& where, int line) {
  if (!token.quoted) Fail(where, line, "expected quoted text, got " + token.text);
  return token.text;
}

// ---- Messages -------------------------------------------------------------
std::vector<std::string> ReadMessages(const std::string& path) {
  std::vector<std::string> texts(TEXT_COUNT);
  std::vector<bool> seen(TEXT_COUNT, false);
  std::vector<std::string> lines = Lines(ReadWholeFile(path));
  for (size_t n = 0; n < lines.size(); n++) {
    int line = static_cast<int>(n) + 1;
    std::vector<Token> tokens = SplitLine(lines[n], path, line);
    if (tokens.empty()) continue;
    if (tokens.size() != 2) Fail(path, line, "expected a number and one quoted text");
    int number = static_cast<int>(Number(tokens[0], 0, TEXT_COUNT - 1, path, line));
    const std::string& text = Text(tokens[1], path, line);
    if (seen[number]) Fail(path, line, "message " + std::to_string(number) + " given twice");
    if (text.find('\0') != std::string::npos)
      Fail(path, line, "a text cannot hold a zero byte");
    seen[number] = true;
    texts[number] = text;
  }
  return texts;
}

// ---- Dialog templates -----------------------------------------------------
struct Control {
  uint16_t id;
  uint16_t classOrdinal;  // 0 when className holds a class name
  std::string className;
  int16_t x, y, width, height;
  uint32_t style;
  std::string text;
};

struct Dialog {
  std::string name;
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;
  std::string title;
  uint16_t pointSize = 0;
  std::string fontName;
  std::vector<Control> controls;
  bool hasPosition = false, hasSize = false, hasStyle = false;
};

std::map<std::string, Dialog> ReadDialogs(const std::string& path) {
  std::map<std::string, Dialog> dialogs;
  Dialog* open = nullptr;
  int openedAt = 0;
  std::vector<std::string> lines = Lines(ReadWholeFile(path));
  for (size_t n = 0; n < lines.size(); n++) {
    int line = static_cast<int>(n) + 1;
    std::vector<Token> t = SplitLine(lines[n], path, line);
    if (t.empty()) continue;
    const std::string& keyword = t[0].text;
    auto expect = [&](size_t count) {
      if (t.size() != count)
        Fail(path, line, keyword + " takes " + std::to_string(count - 1) + " values");
    };
    if (t[0].quoted) Fail(path, line, "a line starts with a keyword");
    if (keyword == "dialog") {
      expect(2);
      if (open) Fail(path, line, "dialog " + open->name + " has no end");
      const std::string& name = t[1].text;
      if (dialogs.count(name)) Fail(path, line, "dialog " + name + " given twice");
      open = &dialogs[name];
      open->name = name;
      openedAt = line;
      continue;
    }
    if (!open) Fail(path, line, keyword + " outside a dialog block");
    const long long S16 = 32767, U32 = 0xFFFFFFFFll;
    if (keyword == "end") {
      expect(1);
      if (!open->hasStyle || !open->hasPosition || !open->hasSize)
        Fail(path, line, "dialog " + open->name + " lacks its style, position or size");
      if (open->controls.empty()) Fail(path, line, "dialog " + open->name + " has no controls");
      open = nullptr;
    } else if (keyword == "style") {
      expect(2);
      open->style = static_cast<uint32_t>(Number(t[1], 0, U32, path, line));
      open->hasStyle = true;
    } else if (keyword == "exstyle") {
      expect(2);
      open->extendedStyle = static_cast<uint32_t>(Number(t[1], 0, U32, path, line));
    } else if (keyword == "position") {
      expect(3);
      open->x = static_cast<int16_t>(Number(t[1], -S16 - 1, S16, path, line));
      open->y = static_cast<int16_t>(Number(t[2], -S16 - 1, S16, path, line));
      open->hasPosition = true;
    } else if (keyword == "size") {
      expect(3);
      open->width = static_cast<int16_t>(Number(t[1], 0, S16, path, line));
      open->height = static_cast<int16_t>(Number(t[2], 0, S16, path, line));
      open->hasSize = true;
    } else if (keyword == "title") {
      expect(2);
      open->title = Text(t[1], path, line);
    } else if (keyword == "font") {
      expect(3);
      open->pointSize = static_cast<uint16_t>(Number(t[1], 1, 0xFFFF, path, line));
      open->fontName = Text(t[2], path, line);
    } else if (keyword == "control") {
      expect(9);
      Control c;
      c.id = static_cast<uint16_t>(Number(t[1], 0, 0xFFFF, path, line));
      if (t[2].quoted) {
        if (t[2].text.empty()) Fail(path, line, "empty class name");
        c.classOrdinal = 0;
        c.className = t[2].text;
      } else {
        auto known = PREDEFINED_CLASSES.find(t[2].text);
        if (known == PREDEFINED_CLASSES.end())
          Fail(path, line, "unknown class " + t[2].text + " (quote a class name)");
        c.classOrdinal = known->second;
      }
      c.x = static_cast<int16_t>(Number(t[3], -S16 - 1, S16, path, line));
      c.y = static_cast<int16_t>(Number(t[4], -S16 - 1, S16, path, line));
      c.width = static_cast<int16_t>(Number(t[5], 0, S16, path, line));
      c.height = static_cast<int16_t>(Number(t[6], 0, S16, path, line));
      c.style = static_cast<uint32_t>(Number(t[7], 0, U32, path, line));
      c.text = Text(t[8], path, line);
      open->controls.push_back(c);
    } else {
      Fail(path, line, "unknown keyword " + keyword);
    }
  }
  if (open) Fail(path, openedAt, "dialog " + open->name + " has no end");
  return dialogs;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

// A zero-terminated 16-bit string. The template texts are ASCII, so each
// character widens to itself; anything else would need a code page, and is
// refused rather than guessed.
void PutWideText(std::vector<uint8_t>& out, const std::string& text, const std::string& what) {
  for (unsigned char c : text) {
    if (c == 0 || c > 0x7F) throw Failure(what + ": template texts must be ASCII");
    PutU16(out, c);
  }
  PutU16(out, 0);
}

void AlignTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The DLGTEMPLATE record and its DLGITEMTEMPLATE items, little-endian.
std::vector<uint8_t> BuildTemplate(const Dialog& d) {
  std::vector<uint8_t> out;
  PutU32(out, d.style);
  PutU32(out, d.extendedStyle);
  PutU16(out, static_cast<uint16_t>(d.controls.size()));
  PutU16(out, static_cast<uint16_t>(d.x));
  PutU16(out, static_cast<uint16_t>(d.y));
  PutU16(out, static_cast<uint16_t>(d.width));
  PutU16(out, static_cast<uint16_t>(d.height));
  PutU16(out, 0);  // no menu
  PutU16(out, 0);  // the default dialog class
  PutWideText(out, d.title, d.name + " title");
  if (d.style & DS_SETFONT_BIT) {
    if (d.fontName.empty()) throw Failure(d.name + ": DS_SETFONT without a font line");
    PutU16(out, d.pointSize);
    PutWideText(out, d.fontName, d.name + " font");
  } else if (!d.fontName.empty()) {
    throw Failure(d.name + ": a font needs DS_SETFONT (0x40) in the style");
  }
  for (const Control& c : d.controls) {
    AlignTo4(out);
    PutU32(out, c.style);
    PutU32(out, 0);  // extended style
    PutU16(out, static_cast<uint16_t>(c.x));
    PutU16(out, static_cast<uint16_t>(c.y));
    PutU16(out, static_cast<uint16_t>(c.width));
    PutU16(out, static_cast<uint16_t>(c.height));
    PutU16(out, c.id);
    std::string what = d.name + " control " + std::to_string(c.id);
    if (c.classOrdinal) {
      PutU16(out, 0xFFFF);
      PutU16(out, c.classOrdinal);
    } else {
      PutWideText(out, c.className, what + " class");
    }
    PutWideText(out, c.text, what + " text");
    PutU16(out, 0);  // no creation data
  }
  return out;
}

// ---- Compression ------------------------------------------------------------
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level, int strategy) {
  z_stream z{};
  // windowBits -15: a bare DEFLATE stream with a 32 KiB window.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK)
    throw Failure("deflateInit2 failed");
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw Failure("deflate did not finish");
  out.resize(z.total_out);
  return out;
}

// Byte sequences the program image must not hold: the SettingsBlock marker
// (the builder and the image check find the record by its one occurrence)
// and the Zip record signatures (which would make the program image look
// like Zip data to tools that scan for them).
// The marker's first four bytes already make it.
struct Sequence {
  uint8_t bytes[ZIP_SIGNATURE_SIZE];
};
constexpr Sequence Signature(const uint8_t (&tail)[3]) {
  return {{SIGNATURE_LEAD, tail[0], tail[1], tail[2]}};
}
const Sequence FORBIDDEN_SEQUENCES[] = {
    {{SETTINGS_MARKER[0], SETTINGS_MARKER[1], SETTINGS_MARKER[2], SETTINGS_MARKER[3]}},
    Signature(LOCAL_HEADER_TAIL),       Signature(CENTRAL_HEADER_TAIL),
    Signature(END_RECORD_TAIL),         Signature(DIGITAL_SIGNATURE_TAIL),
    Signature(SPAN_SINGLE_MARKER_TAIL), Signature(DATA_DESCRIPTOR_TAIL)};

bool HoldsForbiddenSequence(const std::vector<uint8_t>& bytes) {
  for (const Sequence& sequence : FORBIDDEN_SEQUENCES)
    for (size_t i = 0; i + sizeof sequence.bytes <= bytes.size(); i++)
      if (std::memcmp(&bytes[i], sequence.bytes, sizeof sequence.bytes) == 0) return true;
  return false;
}

// The smallest stream among the encoder's settings that holds none of the
// forbidden sequences; the stored bytes are free to differ as long as they
// inflate to the same content.
std::vector<uint8_t> PackClean(const std::vector<uint8_t>& data, const std::string& what) {
  std::vector<uint8_t> best;
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_FIXED, Z_HUFFMAN_ONLY}) {
    for (int level = Z_BEST_COMPRESSION; level >= 1; level--) {
      std::vector<uint8_t> packed = RawDeflate(data, level, strategy);
      if (HoldsForbiddenSequence(packed)) continue;
      if (best.empty() || packed.size() < best.size()) best = packed;
    }
  }
  if (best.empty()) throw Failure(what + ": every encoding holds a Zip signature or the marker");
  return best;
}

// Inflates a stored stream back and compares: what the stub carries must
// decode to exactly what was meant.
void CheckRoundTrip(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& plain,
                    const std::string& what) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw Failure("inflateInit2 failed");
  std::vector<uint8_t> back(plain.size() + 1);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END || z.total_out != plain.size() ||
      std::memcmp(back.data(), plain.data(), plain.size()) != 0)
    throw Failure(what + ": the compressed stream does not inflate back to its content");
}

// ---- Output -----------------------------------------------------------------
void WriteBytes(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes) {
  out << "const uint8_t " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
    out << hex;
  }
  out << "\n};\nconst int " << name << "Size = " << bytes.size() << ";\n\n";
}

void Generate(const std::string& messagesPath, const std::string& dialogsPath,
              const std::string& outPath) {
  std::vector<std::string> texts = ReadMessages(messagesPath);
  std::map<std::string, Dialog> dialogs = ReadDialogs(dialogsPath);
  for (const char* needed : {"MainDialog", "PasswordDialog"})
    if (!dialogs.count(needed)) throw Failure(dialogsPath + ": no dialog " + needed);
  if (dialogs.size() != 2) throw Failure(dialogsPath + ": only MainDialog and PasswordDialog");

  std::vector<uint8_t> table;
  std::vector<uint32_t> offsets;
  for (const std::string& text : texts) {
    offsets.push_back(static_cast<uint32_t>(table.size()));
    table.insert(table.end(), text.begin(), text.end());
    table.push_back(0);
  }
  offsets.push_back(static_cast<uint32_t>(table.size()));
  std::vector<uint8_t> mainTemplate = BuildTemplate(dialogs["MainDialog"]);
  table.insert(table.end(), mainTemplate.begin(), mainTemplate.end());
  std::vector<uint8_t> passwordTemplate = BuildTemplate(dialogs["PasswordDialog"]);

  if (table.size() > static_cast<size_t>(TABLE_CAPACITY))
    throw Failure("the MessageTable inflates to " + std::to_string(table.size()) +
                  " bytes; the loader holds at most " + std::to_string(TABLE_CAPACITY));
  if (offsets[TEXT_COUNT] + MAIN_TEMPLATE_COPY_SIZE > static_cast<uint32_t>(MESSAGE_TABLE_SIZE))
    throw Failure("the texts take " + std::to_string(offsets[TEXT_COUNT]) +
                  " bytes: the MainDialog template's " + std::to_string(MAIN_TEMPLATE_COPY_SIZE) +
                  "-byte copy would leave the " + std::to_string(MESSAGE_TABLE_SIZE) +
                  "-byte block");
  if (passwordTemplate.size() > static_cast<size_t>(PASSWORD_TEMPLATE_BUFFER_SIZE))
    throw Failure("the PasswordDialog template takes " + std::to_string(passwordTemplate.size()) +
                  " bytes; its buffer holds " + std::to_string(PASSWORD_TEMPLATE_BUFFER_SIZE));

  std::vector<uint8_t> packedTable = PackClean(table, "MessageTable");
  std::vector<uint8_t> packedPassword = PackClean(passwordTemplate, "PasswordDialog template");
  CheckRoundTrip(packedTable, table, "MessageTable");
  CheckRoundTrip(packedPassword, passwordTemplate, "PasswordDialog template");

  std::ostringstream out;
  out << "// Generated by resgen from " << messagesPath << "\n// and " << dialogsPath
      << ". Do not edit.\n"
      << "// MessageTable: " << offsets[TEXT_COUNT] << " bytes of texts and a "
      << mainTemplate.size() << "-byte MainDialog template, " << table.size() << " bytes in all ("
      << packedTable.size() << " stored).\n"
      << "// PasswordDialog template: " << passwordTemplate.size() << " bytes ("
      << packedPassword.size() << " stored).\n"
      << "#include \"resources/message_table.h\"\n\n"
      << "const uint32_t MessageOffsets[MESSAGE_COUNT] = {";
  for (size_t i = 0; i < offsets.size(); i++) {
    if (i % 8 == 0) out << "\n   ";
    out << " " << offsets[i] << "u,";
  }
  out << "\n};\n\n";
  WriteBytes(out, "CompressedMessageTable", packedTable);
  WriteBytes(out, "CompressedPasswordTemplate", packedPassword);

  std::error_code ignored;  // a folder that cannot be made shows as a failed create below
  std::filesystem::path parent = std::filesystem::path(outPath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
  if (!file) throw Failure(outPath + ": cannot create: " + std::strerror(errno));
  file << out.str();
  file.close();
  if (!file) {
    std::remove(outPath.c_str());
    throw Failure(outPath + ": write failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: resgen MESSAGES.txt DIALOGS.txt OUT.cpp\n");
    return 2;
  }
  try {
    Generate(argv[1], argv[2], argv[3]);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "resgen: %s\n", failure.what());
    std::remove(argv[3]);  // no stale output for the build to take as fresh
    return 1;
  }
  return 0;
}
