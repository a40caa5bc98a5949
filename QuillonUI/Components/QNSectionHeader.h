#pragma once

#include <QWidget>

#include <optional>

namespace QuillonUI {

class QNDisplay;
class QNEyebrow;
class QNLede;

// Eyebrow, display title and lede stacked 12 points apart, placed by `alignment`; wrapped lines are
// centred for a centred header and leading otherwise.
class QNSectionHeader : public QWidget {
    Q_OBJECT
public:
    QNSectionHeader(std::optional<QString> eyebrow, const QString& title, std::optional<QString> accent,
                    std::optional<QString> lede, Qt::Alignment alignment, double size, QWidget* parent = nullptr);

    QNEyebrow* eyebrowView() const { return m_eyebrow; }
    QNDisplay* titleView() const { return m_title; }
    QNLede* ledeView() const { return m_lede; }

private:
    QNEyebrow* m_eyebrow = nullptr;
    QNDisplay* m_title = nullptr;
    QNLede* m_lede = nullptr;
};

} // namespace QuillonUI
