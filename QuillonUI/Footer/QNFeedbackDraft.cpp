/*
 * Names the feedback kinds and decides whether a draft may be sent. Lengths are counted in
 * grapheme clusters on trimmed copies, so the draft itself keeps its outer spaces.
 */
#include "QuillonUI/Footer/QNFeedbackDraft.h"

#include "QuillonUI/Footer/QNFooterClient.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace QuillonUI {

QString rawValue(QNFeedbackType type)
{
    switch (type) {
    case QNFeedbackType::bug:
        return u"bug"_s;
    case QNFeedbackType::feature:
        return u"feature"_s;
    case QNFeedbackType::feedback:
        break;
    }
    return u"feedback"_s;
}

std::optional<QNFeedbackType> feedbackTypeFromRawValue(const QString& raw)
{
    for (const QNFeedbackType type : allFeedbackTypes)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString label(QNFeedbackType type)
{
    switch (type) {
    case QNFeedbackType::bug:
        return u"Something broke"_s;
    case QNFeedbackType::feature:
        return u"An idea"_s;
    case QNFeedbackType::feedback:
        break;
    }
    return u"General feedback"_s;
}

// Steps from boundary to boundary until -1. An "e" followed by a combining accent is two QChars
// but counts as one, and empty text gives 0.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// A title of spaces counts as 0 and fails, and " ok " as a description counts 2, below the minimum
// of 4. A blank e-mail passes.
bool QNFeedbackDraft::isComplete() const
{
    const qsizetype titleLength = characterCount(title.trimmed());
    const qsizetype descriptionLength = characterCount(description.trimmed());
    const QString trimmedEmail = email.trimmed();
    return titleLength > 0 && titleLength <= 120 && descriptionLength >= 4 && descriptionLength <= 4000
        && (trimmedEmail.isEmpty() || QNFooterClient::isEmail(trimmedEmail));
}

} // namespace QuillonUI
