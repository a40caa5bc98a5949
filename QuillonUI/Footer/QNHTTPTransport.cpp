#include "QuillonUI/Footer/QNHTTPTransport.h"

namespace QuillonUI {

QByteArray QNHTTPRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace QuillonUI
