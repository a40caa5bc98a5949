#pragma once

#include "app/Shell/ContextDoodleArt.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ferrowind {

class FirstFitContainer;

// The heading at the top of a screen: a lower-case eyebrow, the display title, a muted subtitle that
// wraps, and page art on the trailing side. Horizontal (72-point art, or the hero picture) when it
// fits the width, compact (46-point art) otherwise or when asked.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    // The title is drawn lower-cased, but for the names in `keptSpellings` (an agent's name), shown
    // as written.
    ScreenHeader(const QString& eyebrow, const QString& title, const QString& subtitle, ContextDoodleTopic art,
        bool hero, bool compact, const QStringList& keptSpellings = {}, QWidget* parent = nullptr);

    // 0 for the horizontal arrangement, 1 for the compact one.
    int arrangementIndex() const;
    FirstFitContainer* arrangements() const { return arrangements_; }

    // What the header is announced as: the title, or the eyebrow as written, ", " and the title.
    static QString accessibleLabel(const QString& eyebrow, const QString& title);

private:
    QWidget* makeTextBlock(double titleSize) const;
    QWidget* makeHorizontal() const;
    QWidget* makeCompact() const;

    QString eyebrow_;
    QString title_;
    QString subtitle_;
    QStringList keptSpellings_;
    ContextDoodleTopic art_;
    bool hero_;
    FirstFitContainer* arrangements_;
};

} // namespace Ferrowind
