#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace QuillonUI {

// One link of the footer's strip of the maker's other products.
struct QNStudioLink {
    QString label;
    QUrl url;

    // The maker's catalogue. No real catalogue exists: these rows are fictional, on reserved
    // example domains.
    static const QList<QNStudioLink>& studio();
    static QUrl allProjects();

    // The links other than the product itself (compared without letter case), in order.
    static QList<QNStudioLink> siblings(const QString& product, const QList<QNStudioLink>& links);
    // The address with exactly one "ref" query item carrying `tag`, after the other items; the
    // address unchanged when there is no tag.
    QUrl referred(const std::optional<QString>& tag) const;

    friend bool operator==(const QNStudioLink&, const QNStudioLink&) = default;
};

// How the footer's views open an address: the user's browser unless a test or host replaces it.
using QNUrlOpener = std::function<void(const QUrl&)>;
QNUrlOpener qnBrowserOpener();

} // namespace QuillonUI
