/*
 * Builds small coloured pills that show an evidence quality or an invocation mode. Each badge
 * turns its enum value into a wording and a theme colour through static functions, then hands both
 * to the shared base, which wraps a kit pill and tints it through a palette. The badges then set
 * accessible names on both the wrapper and the inner pill.
 */
#include "app/Shell/Badges.h"

#include "app/Shell/FerrowindTheme.h"

#include "QuillonUI/Components/QNStatusPill.h"

#include <QHBoxLayout>

namespace Ferrowind {

using ContextCore::EvidenceQuality;
using ContextCore::InvocationMode;

SemanticStatusPill::SemanticStatusPill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , pill_(new QuillonUI::QNStatusPill(text, QuillonUI::QNStatusPill::Tone::brand))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pill was created without a parent; adding it to this widget's installed layout makes
    // this widget its parent, and so its owner.
    layout->addWidget(pill_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The pill reads its palette from here: the application's palette with the badge's colour as brand.
    QuillonUI::QNPalette palette = FerrowindTheme::palette();
    // Only this local copy of the palette changes, so the tint stays with this badge. The pill was
    // built with the brand tone, which is why the brand entry carries the colour.
    palette.brand = color;
    QuillonUI::qnTheme(this, palette);
    setAutoFillBackground(false);
}

QString SemanticStatusPill::text() const
{
    return pill_->text();
}

QString EvidenceBadge::word(EvidenceQuality quality)
{
    switch (quality) {
    case EvidenceQuality::measured:
        return QStringLiteral("Measured");
    case EvidenceQuality::derived:
        return QStringLiteral("Derived");
    case EvidenceQuality::estimated:
        return QStringLiteral("Estimated");
    case EvidenceQuality::partial:
        return QStringLiteral("Partial");
    case EvidenceQuality::unavailable:
        return QStringLiteral("Unavailable");
    }
    // Reached only by a value outside the enumerators, which gives an empty text; colorOf falls
    // back to the muted colour in the same case.
    return {};
}

QColor EvidenceBadge::colorOf(EvidenceQuality quality)
{
    switch (quality) {
    case EvidenceQuality::measured:
        return FerrowindTheme::mint();
    case EvidenceQuality::derived:
        return FerrowindTheme::blue();
    // Estimated and partial share amber, so only the word tells them apart.
    case EvidenceQuality::estimated:
    case EvidenceQuality::partial:
        return FerrowindTheme::amber();
    case EvidenceQuality::unavailable:
        return FerrowindTheme::muted();
    }
    return FerrowindTheme::muted();
}

// The static word and colorOf can run here, before the base is constructed, because they use no
// object state.
EvidenceBadge::EvidenceBadge(EvidenceQuality quality, QWidget* parent)
    : SemanticStatusPill(word(quality).toLower(), colorOf(quality), parent)
{
    // The accessible name is upper case while the pill shows lower case: measured is drawn as
    // "measured" and named "MEASURED".
    setAccessibleName(word(quality).toUpper());
    pill()->setAccessibleName(word(quality).toUpper());
}

// The isExplicit flag matters only for the automatic mode, where it separates a stated policy from
// a default one.
QString PolicyBadge::label(InvocationMode mode, bool isExplicit)
{
    switch (mode) {
    case InvocationMode::automatic:
        return isExplicit ? QStringLiteral("Auto-invocable") : QStringLiteral("Auto · default");
    case InvocationMode::manualOnly:
        return QStringLiteral("Manual only");
    case InvocationMode::modelOnly:
        return QStringLiteral("Model only");
    case InvocationMode::disabled:
        return QStringLiteral("Disabled");
    case InvocationMode::unsupported:
        return QStringLiteral("Not exposed");
    case InvocationMode::unverified:
        return QStringLiteral("Needs review");
    }
    return {};
}

QColor PolicyBadge::colorOf(InvocationMode mode)
{
    switch (mode) {
    case InvocationMode::automatic:
        return FerrowindTheme::mint();
    case InvocationMode::manualOnly:
        return FerrowindTheme::amber();
    case InvocationMode::modelOnly:
        return FerrowindTheme::blue();
    case InvocationMode::disabled:
        return FerrowindTheme::coral();
    case InvocationMode::unsupported:
    case InvocationMode::unverified:
        return FerrowindTheme::muted();
    }
    return FerrowindTheme::muted();
}

PolicyBadge::PolicyBadge(const ContextCore::SkillRuntimePolicy& policy, QWidget* parent)
    : SemanticStatusPill(label(policy.mode, policy.isExplicit).toLower(), colorOf(policy.mode), parent)
{
    // Unlike the drawn text, the accessible name keeps the label's own capitals, as in "Manual
    // only" against "manual only".
    const QString spoken = label(policy.mode, policy.isExplicit);
    setAccessibleName(spoken);
    pill()->setAccessibleName(spoken);
    setToolTip(QString::fromStdString(policy.reason));
}

} // namespace Ferrowind

#include "moc_Badges.cpp"
