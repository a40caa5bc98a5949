#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace Ferrowind {

// The heading of one usage section: the title as a 20-point display heading, and one muted caption
// sentence under it that wraps over as many lines as it needs.
class UsageSectionTitle : public QWidget {
    Q_OBJECT
public:
    UsageSectionTitle(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QWidget* titleView() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

private:
    QWidget* title_;
    QLabel* detail_;
};

} // namespace Ferrowind
