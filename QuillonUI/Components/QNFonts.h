#pragma once

#include <QString>
#include <QStringList>

namespace QuillonUI {

// The kit's fonts and the resource bundle that carries them.
class QNFonts {
public:
    QNFonts() = delete;

    // The ten font files of the bundle's "Fonts" folder, without extension, in registration order.
    static const QStringList& files();

    // Runs the one-time, process-wide registration; later calls do nothing.
    static void registerFonts();

    // The bundle folder "QuillonUI_QuillonUI.bundle" beside the executable (located once).
    static QString bundlePath();

    // Registers one font file unless this process registered the same file before; true when it is
    // registered now or was already. Qt has no "already registered" answer, so the kit keeps the set.
    static bool registerFile(const QString& path);

    // Registers the named files found in `fontsFolder` (a missing one is skipped without a message)
    // and the static weight files beside them ("Family_800ExtraBold.ttf"). Returns how many files
    // are registered after the call, whether now or before.
    static int registerFolder(const QString& fontsFolder);

    // The absolute paths of every font file this process registered, once each.
    static QStringList registeredFiles();
};

} // namespace QuillonUI
