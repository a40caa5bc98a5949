#include "app/Shell/LocalizedText.h"

#include "app/Shell/ShellText.h"

#include <QLocale>

namespace Ferrowind::LocalizedText {

QString query(const QString& typed)
{
    return typed.trimmed();
}

bool contains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    // Both sides lowered under the user's locale, so a Turkish dotted I matches as its users expect.
    const QLocale locale;
    return locale.toLower(haystack).contains(locale.toLower(needle));
}

bool contains(std::string_view haystack, const QString& needle)
{
    return contains(fromUtf8(haystack), needle);
}

} // namespace Ferrowind::LocalizedText
