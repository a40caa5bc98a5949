#pragma once

#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeReport.h"
#pragma pop_macro("signals")

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

// The first glance at a report: the answer (how much session time went to CI and local runs, and
// what that means) and one tile per kind of work plus one for parallel sessions.
namespace Ferrowind::SessionTimeAnswer {

// "3.4 h on CI and local runs".
QString headline(const ContextCore::SessionTimeReport& report);
// "42% of session time · CI alone stopped all work for 0.5 h · 2 sessions, 12,345 prompts".
QString detail(const ContextCore::SessionTimeReport& report);

struct Tile {
    QString title;
    QString value;
    QString detail;
    QColor color;
    friend bool operator==(const Tile&, const Tile&) = default;
};

// Local runs, CI/CD, model, subagents, other tools, then "Live while you work".
QList<Tile> tileValues(const ContextCore::SessionTimeReport& report);

QWidget* answer(const ContextCore::SessionTimeReport& report);
QWidget* tiles(const ContextCore::SessionTimeReport& report);
// One card: the title lower-cased, the value in the tile's colour, the detail.
QWidget* tile(const Tile& values);

} // namespace Ferrowind::SessionTimeAnswer
