#pragma once

#include <QByteArray>
#include <QPainterPath>

#include <optional>

namespace QuillonUI {

// Reads SVG path data (the text of a `d` attribute) into a QPainterPath, arcs as cubic curves.
// It never fails: it stops at the first thing it cannot read and keeps what it has built.
class SVGPath {
public:
    static QPainterPath parse(const QString& text);

    // The byte-level reader the parser walks with; public so its number grammar can be tested.
    class Scanner {
    public:
        explicit Scanner(QByteArray bytes)
            : bytes_(std::move(bytes))
        {
        }

        void skipSeparators();
        std::optional<double> number();
        // The large-arc and sweep flags: one byte each, "0" or "1".
        std::optional<bool> flag();
        bool atEnd() const { return position_ >= bytes_.size(); }
        char peek() const { return atEnd() ? '\0' : bytes_.at(position_); }
        void advance() { ++position_; }
        qsizetype position() const { return position_; }

    private:
        bool digitAt(qsizetype index) const;

        QByteArray bytes_;
        qsizetype position_ = 0;
    };
};

} // namespace QuillonUI
