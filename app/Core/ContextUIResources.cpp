#include "app/Core/ContextUIResources.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRawFont>

#include <vector>

namespace Ferrowind {

namespace {

// No kit face comes near this; a larger "font" is not read whole.
constexpr qint64 maximumFontBytes = 32 * 1024 * 1024;

} // namespace

bool ContextUIResources::loaded()
{
    static const bool value = registerFonts(fontBundle());
    return value;
}

std::optional<QString> ContextUIResources::fontBundle()
{
    // On Linux the main bundle is the executable's folder, so the three places the lookup tries
    // (resources folder, bundle folder, executable folder) are the same one.
    const QString path = QuillonUI::QNFonts::bundlePath();
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

bool ContextUIResources::registerFonts(const std::optional<QString>& bundle)
{
    if (!bundle)
        return false;
    const QDir fonts(QDir(*bundle).filePath(QStringLiteral("Fonts")));

    std::vector<QString> locations;
    for (const QString& name : QuillonUI::QNFonts::files()) {
        const QString file = fonts.filePath(name + QStringLiteral(".ttf"));
        const QFileInfo info(file);
        if (info.isFile() && info.size() <= maximumFontBytes)
            locations.push_back(info.absoluteFilePath());
    }
    if (locations.size() < static_cast<std::size_t>(QuillonUI::QNFonts::files().size()))
        return false;

    // Validate every file before registering any, so a broken bundle registers nothing.
    for (const QString& location : locations) {
        QFile file(location);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QRawFont font;
        font.loadFromData(file.readAll(), 16, QFont::PreferDefaultHinting);
        if (!font.isValid())
            return false;
    }

    // A file this process registered before counts as registered.
    for (const QString& location : locations) {
        if (!QuillonUI::QNFonts::registerFile(location))
            return false;
    }
    return true;
}

} // namespace Ferrowind
