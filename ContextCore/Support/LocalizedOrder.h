#pragma once

#include <string_view>

// The ordering people expect for names in lists (what file managers use): letters compared without
// regard to case, runs of digits compared by value ("file2" before "file10"), following the
// user's locale. Plain path ordering is not this: compare std::string bytes for that.
namespace ContextCore::LocalizedOrder {

// Negative, zero or positive, like strcmp. Inputs are UTF-8. Safe to call from any thread.
int compare(std::string_view a, std::string_view b);

inline bool less(std::string_view a, std::string_view b)
{
    return compare(a, b) < 0;
}

// Chooses the locale of every later comparison, as an ICU locale id ("en_US", "de_DE", "sv");
// empty goes back to the process default (LC_ALL, LC_COLLATE, LANG). The app passes the user's
// locale; tests pin one.
void setLocale(std::string_view localeId);

} // namespace ContextCore::LocalizedOrder
