#pragma once

#include "QuillonUI/Components/QNTextView.h"

#include <optional>

namespace QuillonUI {

// A display headline: the text in the display family at the display weight and tracking, with an
// optional accent run (one space, then the accent) in the accent family and ink; lower-cased when the
// palette says so.
class QNDisplay : public QNTextView {
    Q_OBJECT
public:
    QNDisplay(const QString& text, std::optional<QString> accent, double size, QWidget* parent = nullptr);

    QString text() const { return text_; }
    std::optional<QString> accent() const { return accent_; }
    double size() const { return size_; }

    void setText(const QString& text);
    void setAccent(std::optional<QString> accent);
    // Names (of agents, products) that keep their own spelling where the palette lower-cases.
    void setKeptSpellings(const QStringList& names);
    QStringList keptSpellings() const { return keptSpellings_; }

    // The runs for `palette`, as drawn.
    static QList<Run> runsFor(const QNPalette& palette, const QString& text, const std::optional<QString>& accent,
        double size, const QStringList& keptSpellings = {});
    // `text` lower-cased except where it holds one of `keptSpellings`, as written.
    static QString lowerCasedKeeping(const QString& text, const QStringList& keptSpellings);

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;

private:
    QString text_;
    std::optional<QString> accent_;
    double size_;
    QStringList keptSpellings_;
};

} // namespace QuillonUI
