#pragma once

#include "ContextCore/Skills/EvidenceQuality.h"
#include "ContextCore/Skills/SkillRuntimePolicy.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace QuillonUI {
class QNStatusPill;
}

namespace Ferrowind {

// A kit status pill in a colour of the theme: the application's palette with that colour as brand.
class SemanticStatusPill : public QWidget {
    Q_OBJECT
public:
    SemanticStatusPill(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const;
    QColor color() const { return color_; }
    QuillonUI::QNStatusPill* pill() const { return pill_; }

private:
    QColor color_;
    QuillonUI::QNStatusPill* pill_;
};

// How strongly a number is backed: "measured", "derived", … in lower case, spoken as written.
class EvidenceBadge : public SemanticStatusPill {
    Q_OBJECT
public:
    explicit EvidenceBadge(ContextCore::EvidenceQuality quality, QWidget* parent = nullptr);

    static QString word(ContextCore::EvidenceQuality quality);
    static QColor colorOf(ContextCore::EvidenceQuality quality);
};

// How an agent may invoke a skill, with the policy's reason as its tooltip.
class PolicyBadge : public SemanticStatusPill {
    Q_OBJECT
public:
    explicit PolicyBadge(const ContextCore::SkillRuntimePolicy& policy, QWidget* parent = nullptr);

    static QString label(ContextCore::InvocationMode mode, bool isExplicit);
    static QColor colorOf(ContextCore::InvocationMode mode);
};

} // namespace Ferrowind
