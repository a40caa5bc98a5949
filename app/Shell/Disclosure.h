#pragma once

#include <QAbstractButton>
#include <QWidget>

class QVBoxLayout;

namespace Ferrowind {

class SymbolView;

// A titled section that folds its content away: a header row with a chevron and the title, and the
// content below it while expanded. Starts folded.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    explicit Disclosure(const QString& title, QWidget* parent = nullptr);

    // Takes ownership; replaces any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setTitle(const QString& title);
    QString title() const;

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QAbstractButton* header() const { return header_; }

signals:
    void expandedChanged(bool expanded);

private:
    QAbstractButton* header_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    bool expanded_ = false;
};

} // namespace Ferrowind
