#pragma once

#include "QuillonUI/Footer/QNStudioLink.h"

#include <QWidget>

namespace QuillonUI {

// "From the studio", the sibling products with the referral tag, and "All projects", wrapping.
class QNStudioStrip : public QWidget {
public:
    QNStudioStrip(const QString& product, const QList<QNStudioLink>& studio, const std::optional<QString>& ref,
        QNUrlOpener opener = qnBrowserOpener(), QWidget* parent = nullptr);

    // The links as shown, each with the address it opens, "All projects" last.
    const QList<QNStudioLink>& shownLinks() const { return shown_; }
    // Presses the link at `index` of shownLinks().
    void open(qsizetype index);

private:
    QList<QNStudioLink> shown_;
    QNUrlOpener opener_;
};

} // namespace QuillonUI
