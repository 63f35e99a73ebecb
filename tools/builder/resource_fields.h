// The publisher's choices written into the template's Windows resources:
// the execution level its manifest requests, and the product name and
// version of its version information. The template holds each in a field
// of fixed size, so the builder rewrites it in place and nothing else of
// the program moves.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ResourceChoices {
  bool admin = false;          // requireAdministrator instead of asInvoker
  std::string productName;     // UTF-8; empty keeps the template's
  std::string productVersion;  // UTF-8; empty keeps the template's
};

// Rewrites the fields of the template's bytes (before the image CRC is
// computed over them). Throws BuildError when the template lacks a field
// that a choice needs or a text does not fit its field.
void ApplyResourceChoices(std::vector<uint8_t>& image, const ResourceChoices& choices, const std::string& stubName);
