// Builds the stored ArchiveHeader (its layout in format/archive_header.h).
// The extractor inflates it into a HEADER_INFLATED_MAX-byte area from at
// most HEADER_STORED_MAX stored bytes and copies each field into a buffer of
// fixed capacity, so every limit is checked here and a text that does not
// fit is refused rather than cut.
#include "header_writer.h"

#include <zlib.h>

#include "build_error.h"
#include "format/archive_header.h"

namespace {

struct TextLimit {
  const char* option;  // the command-line option that sets the text
  const std::string HeaderTexts::*field;
  int capacity;  // of the extractor's buffer, terminator included
};

const TextLimit TEXT_LIMITS[] = {
    {"--folder", &HeaderTexts::defaultFolder, UNZIP_FOLDER_CAPACITY},
    {"--run", &HeaderTexts::commandFile, COMMAND_FILE_CAPACITY},
    {"--args", &HeaderTexts::commandArguments, COMMAND_ARGUMENTS_CAPACITY},
    {"--message", &HeaderTexts::startupMessage, STARTUP_MESSAGE_CAPACITY},
    {"--caption", &HeaderTexts::captionText, CAPTION_TEXT_CAPACITY},
    {"--about", &HeaderTexts::aboutText, ABOUT_TEXT_CAPACITY},
    {"--info", &HeaderTexts::infoText, INFO_TEXT_CAPACITY},
};

const int DEFLATE_BEST = 9;
const int RAW_WINDOW_BITS = -15;  // negative: no zlib header or trailer
const int MEMORY_LEVEL = 9;

}  // namespace

void CheckHeaderTexts(const HeaderTexts& texts) {
  for (const TextLimit& limit : TEXT_LIMITS) {
    const std::string& text = texts.*limit.field;
    if (text.find('\0') != std::string::npos)
      throw UsageError(std::string(limit.option) + ": the text contains a zero byte");
    if (text.size() > size_t(limit.capacity - 1))
      throw UsageError(std::string(limit.option) + ": " + std::to_string(text.size()) +
                       " characters; the extractor holds at most " + std::to_string(limit.capacity - 1));
  }
}

std::vector<uint8_t> HeaderStrings(const HeaderTexts& texts) {
  // The unused field is read past and never used: it is stored empty.
  const std::string unused;
  const std::string* fields[HEADER_FIELD_COUNT];
  fields[HEADER_FIELD_UNZIP_FOLDER - 1] = &texts.defaultFolder;
  fields[HEADER_FIELD_COMMAND_FILE - 1] = &texts.commandFile;
  fields[HEADER_FIELD_COMMAND_ARGUMENTS - 1] = &texts.commandArguments;
  fields[HEADER_FIELD_UNUSED - 1] = &unused;
  fields[HEADER_FIELD_STARTUP_MESSAGE - 1] = &texts.startupMessage;
  fields[HEADER_FIELD_CAPTION - 1] = &texts.captionText;
  fields[HEADER_FIELD_ABOUT - 1] = &texts.aboutText;
  fields[HEADER_FIELD_INFO - 1] = &texts.infoText;
  std::vector<uint8_t> strings;
  for (const std::string* field : fields) {
    strings.insert(strings.end(), field->begin(), field->end());
    strings.push_back(0);
  }
  return strings;
}

std::vector<uint8_t> DeflateRaw(const uint8_t* data, size_t size) {
  z_stream stream = {};
  if (deflateInit2(&stream, DEFLATE_BEST, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
    throw InternalError("zlib: cannot start compression");
  std::vector<uint8_t> out(deflateBound(&stream, uLong(size)));
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = uInt(size);
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw InternalError("zlib: compression failed");
  return out;
}

std::vector<uint8_t> BuildArchiveHeader(const HeaderTexts& texts) {
  CheckHeaderTexts(texts);
  std::vector<uint8_t> strings = HeaderStrings(texts);
  const size_t emptyHeader = HEADER_FIELD_COUNT;  // the terminators and nothing else
  if (strings.size() == emptyHeader) return {};
  if (strings.size() > size_t(HEADER_INFLATED_MAX))
    throw UsageError("the setting texts take " + std::to_string(strings.size()) +
                     " bytes; the extractor holds at most " + std::to_string(HEADER_INFLATED_MAX));
  std::vector<uint8_t> stored = DeflateRaw(strings.data(), strings.size());
  if (stored.size() > size_t(HEADER_STORED_MAX))
    throw UsageError("the setting texts compress to " + std::to_string(stored.size()) +
                     " bytes; the extractor reads at most " + std::to_string(HEADER_STORED_MAX) +
                     " (shorten --message, --about or --info)");
  return stored;
}
