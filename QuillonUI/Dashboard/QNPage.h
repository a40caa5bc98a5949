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

    QNPageHeader* header() const { return m_header; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* content() const { return m_content; }

private:
    QNPageHeader* m_header;
    QScrollArea* m_scroll;
    QWidget* m_content;
};

} // namespace QuillonUI
