#pragma once

#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeReport.h"
#pragma pop_macro("signals")

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The last sections of the session-time screen: friction (how often each kind of friction
// occurred and what it cost), the busiest folders, and the notes on scan coverage and on what
// transcripts cannot show.
namespace Ferrowind::SessionTimeSignalSections {

struct FrictionRow {
    QString label;
    QString value; // "2 · 1.5 h", or the count alone without seconds
    friend bool operator==(const FrictionRow&, const FrictionRow&) = default;
};

// All six kinds, in their fixed order; a kind the report lacks reads 0.
QList<FrictionRow> frictionRows(const ContextCore::SessionTimeReport& report);

inline constexpr int folderRowLimit = 12;
QStringList folderHeaders();
// The first twelve folders in the report's order, the path with a leading home folder as "~".
QList<QStringList> folderRows(const ContextCore::SessionTimeReport& report, const QString& home);

struct CoverageLine {
    QString text;
    bool partial = false;
    friend bool operator==(const CoverageLine&, const CoverageLine&) = default;
};
QList<CoverageLine> coverageLines(const ContextCore::SessionTimeSnapshot* snapshot);
// The two dated notes (when their dates are known) and the two fixed ones, in order; the dates in
// the system's zone.
QStringList noteTexts(const ContextCore::SessionTimeReport& report);

QWidget* signalsPanel(const ContextCore::SessionTimeReport& report);
QWidget* foldersPanel(const ContextCore::SessionTimeReport& report, const QString& home);
QWidget* notes(const ContextCore::SessionTimeReport& report, const ContextCore::SessionTimeSnapshot* snapshot);

} // namespace Ferrowind::SessionTimeSignalSections
