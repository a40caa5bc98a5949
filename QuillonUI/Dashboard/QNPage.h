#pragma once

#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace QuillonUI {

class QNPageHeader;

// A full page: the page header over a vertically scrolling content area padded by 32 points; the
// header stays in place while the content scrolls beneath it.
class QNPage : public QWidget {
    Q_OBJECT
public:
    QNPage(const QString& title, std::optional<QString> description, QWidget* content, QWidget* actions = nullptr,
        QWidget* parent = nullptr);

    QNPageHeader* header() const { return header_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* content() const { return content_; }

private:
    QNPageHeader* header_;
    QScrollArea* scroll_;
    QWidget* content_;
};

} // namespace QuillonUI
