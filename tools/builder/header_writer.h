// The ArchiveHeader as the builder stores it (format/archive_header.h): eight
// zero-terminated strings, raw-DEFLATE compressed, between the program image
// and the Zip data.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct HeaderTexts {
  std::string defaultFolder;
  std::string commandFile;
  std::string commandArguments;
  std::string startupMessage;
  std::string captionText;
  std::string aboutText;
  std::string infoText;
};

// Refuses (BuildError) any text longer than the extractor's buffer for it;
// texts are never cut.
void CheckHeaderTexts(const HeaderTexts& texts);

// The inflated form: the eight strings in the extractor's order.
std::vector<uint8_t> HeaderStrings(const HeaderTexts& texts);

// The stored form, checked against the extractor's limits; empty when every
// text is empty (the file then carries no header at all).
std::vector<uint8_t> BuildArchiveHeader(const HeaderTexts& texts);

// Raw DEFLATE (no zlib wrapper) at the best compression.
std::vector<uint8_t> DeflateRaw(const uint8_t* data, size_t size);
