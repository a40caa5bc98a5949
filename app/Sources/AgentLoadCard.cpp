/*
 * Builds a small card from one folder ranking, which it copies at construction, so changed figures
 * need a new card. The constructor lays out the rows once and takes its accent colour from the
 * pressure. The static helpers turn figures into text, with the token arithmetic left to
 * AgentLoadText. paintEvent fills only the rounded background, and the child labels draw
 * themselves on top of it.
 */
#include "app/Sources/AgentLoadCard.h"

#include "ContextCore/Support/ByteCountFormat.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LocalizedText.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Sources/AgentLoadText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AIContextFolderRanking;
using ContextCore::AIContextPressure;

AgentLoadCard::AgentLoadCard(const AIContextFolderRanking& load, QWidget* parent)
    : QWidget(parent)
    , load_(load)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The pressure word and the estimate both use this colour, so they change together with the
    // pressure level.
    const QColor tone = pressureColor(load_.pressure());
    const QColor muted = FerrowindTheme::muted();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 13, 13, 13);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* name = new QLabel(fromUtf8(ContextCore::toString(load_.provider)), this);
    name->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setTextColor(name, FerrowindTheme::palette().foreground);
    header->addWidget(name);
    header->addStretch(1);
    auto* word = makeText(pressureWord(load_.pressure()), systemFont(9, QFont::Bold), tone, this);
    word->setObjectName(QStringLiteral("pressure"));
    header->addWidget(word);
    column->addLayout(header);

    auto* estimateLabel = makeText(estimate(load_), textFont(TextStyle::title3, QFont::Bold), tone, this);
    estimateLabel->setObjectName(QStringLiteral("estimate"));
    column->addWidget(estimateLabel);

    column->addWidget(contribution(QStringLiteral("Global"), load_.globalBytes, this));
    column->addWidget(contribution(QStringLiteral("Parent folders"), load_.inheritedBytes, this));
    column->addWidget(contribution(QStringLiteral("This directory"), load_.localBytes, this));

    column->addWidget(ScreenScaffold::divider(this));

    auto* skills = new QHBoxLayout;
    skills->addWidget(makeText(QStringLiteral("Available skills"), textFont(TextStyle::caption), muted, this));
    skills->addStretch(1);
    auto* count = makeText(
        QLocale().toString(static_cast<qlonglong>(load_.skillCount)), textFont(TextStyle::caption), muted, this);
    count->setObjectName(QStringLiteral("skills"));
    skills->addWidget(count);
    column->addLayout(skills);
}

QString AgentLoadCard::tokens(std::int64_t count)
{
    return AgentLoadText::tokens(count);
}

QString AgentLoadCard::estimate(const AIContextFolderRanking& load)
{
    // The test is on the number of automatic sources, not on bytes, so an automatic source of 0
    // bytes gives "≈ 0 tokens", while bytes without one give "Not measured". With a source, 4001
    // bytes become 1001 tokens and read "≈ 1.0K tokens".
    if (load.automaticInstructionSourceCount() > 0)
        return tokens(AgentLoadText::estimatedTokens(load.instructionBytes));
    return QStringLiteral("Not measured");
}

QWidget* AgentLoadCard::contribution(const QString& labelText, std::int64_t bytes, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QColor muted = FerrowindTheme::muted();
    layout->addWidget(makeText(labelText, textFont(TextStyle::caption2), muted, row));
    layout->addStretch(1);
    auto* size = makeText(
        QString::fromStdString(ContextCore::ByteCountFormat::file(bytes)), textFont(TextStyle::caption2), muted, row);
    // The three rows of a card share this name, so a lookup by name has to start from one row or
    // expect several matches.
    size->setObjectName(QStringLiteral("bytes"));
    layout->addWidget(size);
    return row;
}

QString AgentLoadCard::pressureWord(AIContextPressure pressure)
{
    return fromUtf8(ContextCore::toString(pressure)).toUpper();
}

QColor AgentLoadCard::pressureColor(AIContextPressure pressure)
{
    switch (pressure) {
    case AIContextPressure::light:
        return FerrowindTheme::mint();
    case AIContextPressure::elevated:
        return FerrowindTheme::amber();
    case AIContextPressure::heavy:
        return FerrowindTheme::coral();
    }
    // Reached only by a value outside the three cases. Without a default label, the compiler can
    // still warn when a new level has no case.
    return FerrowindTheme::muted();
}

void AgentLoadCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius of 11 is smaller than the column's margin of 13, so the contents stay clear of
    // the rounded corners.
    shape.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(shape, FerrowindTheme::raised());
}

} // namespace Ferrowind

#include "moc_AgentLoadCard.cpp"
