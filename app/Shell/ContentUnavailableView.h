#pragma once

#include <QString>
#include <QWidget>

namespace Ferrowind {

// The empty state of a panel: a large symbol, a title and an optional description, centred.
class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(
        const QString& title, const QString& symbol, const QString& description = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString description() const { return description_; }

private:
    QString title_;
    QString description_;
};

} // namespace Ferrowind
