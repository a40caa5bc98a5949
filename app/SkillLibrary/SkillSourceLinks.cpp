/*
 * Turns the stored page addresses into URLs and opens web pages in the browser.
 */
#include "app/SkillLibrary/SkillSourceLinks.h"

#include <QDesktopServices>

namespace Ferrowind {

QUrl SkillSourceLinks::asmProject()
{
    return QUrl(QString::fromLatin1(asmProjectAddress));
}

QUrl SkillSourceLinks::vercelSkills()
{
    return QUrl(QString::fromLatin1(vercelSkillsAddress));
}

bool SkillSourceLinks::open(const QUrl& url)
{
    // QUrl keeps schemes in lower case, so an address written with HTTPS passes too.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace Ferrowind
