#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace Ferrowind {

// Text rules the screens share when they search.
namespace LocalizedText {

// The query as the screens search with it: white space and line breaks removed from both ends.
QString query(const QString& typed);
// Localized case-insensitive containment, without folding diacritics.
bool contains(const QString& haystack, const QString& needle);
bool contains(std::string_view haystack, const QString& needle);

} // namespace LocalizedText

} // namespace Ferrowind
