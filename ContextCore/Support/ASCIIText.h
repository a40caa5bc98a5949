#pragma once

#include <string>
#include <string_view>

// Byte-wise helpers for text whose meaningful letters are ASCII (file names the scans match, hex
// digests). They never depend on the process locale, unlike std::tolower.
namespace ContextCore::ASCIIText {

// `text` with A to Z lower-cased; every other byte, UTF-8 sequences included, unchanged.
std::string lowercased(std::string_view text);

} // namespace ContextCore::ASCIIText
