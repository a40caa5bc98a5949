#pragma once

#include "app/Shell/Binding.h"

#include <QLocale>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace Ferrowind {

class FerrowindButton;

// A page control over a page number its owner keeps: "1–10 of 25 files" with "Previous" and "Next"
// buttons, the buttons shown only when there is more than one page.
class ContextPagination : public QWidget {
    Q_OBJECT
public:
    ContextPagination(Binding<std::int64_t> page, std::int64_t total, std::int64_t pageSize, const QString& noun,
        QWidget* parent = nullptr);

    void setTotal(std::int64_t total);
    std::int64_t total() const { return total_; }

    // Re-reads the bound page.
    void refresh();

    QString rangeText() const;
    FerrowindButton* previousButton() const { return previous_; }
    FerrowindButton* nextButton() const { return next_; }

    // "No files", or first–last of total with the total grouped by the locale and the range not.
    static QString rangeText(std::int64_t page, std::int64_t total, std::int64_t pageSize, const QString& noun,
        const QLocale& locale = QLocale());
    static std::int64_t lastPageIndex(std::int64_t total, std::int64_t pageSize);

private:
    Binding<std::int64_t> page_;
    std::int64_t total_;
    std::int64_t pageSize_;
    QString noun_;
    QLabel* range_;
    FerrowindButton* previous_;
    FerrowindButton* next_;
};

} // namespace Ferrowind
