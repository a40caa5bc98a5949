#pragma once

#include "app/Shell/Panel.h"

#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <QString>
#include <QStringList>

#include <algorithm>

#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Ferrowind {

class FirstFitContainer;
class SymbolView;

// One redundancy finding as a card: kind, confidence, names, agents, duplicate bytes and the
// recommendation; unfolded, why it was flagged and every definition with its size and path. It
// reads only its finding and changes nothing.
class RedundancyFindingRow : public Panel {
    Q_OBJECT
public:
    explicit RedundancyFindingRow(
        ContextCore::SkillRedundancyFinding finding, bool expanded = false, QWidget* parent = nullptr);

    const ContextCore::SkillRedundancyFinding& finding() const { return finding_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The parts a test drives or reads.
    // The header of the arrangement on screen (wide or compact); both flip the row.
    QAbstractButton* headerButton() const;
    // 0 for the wide header, 1 for the compact one.
    int headerArrangement() const;
    // The agent names, or the one "No active exposure proven" text.
    QStringList agentTexts() const;
    // Null without duplicate bytes.
    QLabel* bytesLabel() const { return bytes_; }
    QLabel* recommendationLabel() const { return recommendation_; }
    // Null while folded.
    QWidget* detail() const { return detail_; }

    // The names of the members, repeats dropped at their first occurrence, joined by " ↔ ".
    static QString title(const ContextCore::SkillRedundancyFinding& finding);
    // Every member's name in order, repeats kept, joined by " ↔ ".
    static QString memberNames(const ContextCore::SkillRedundancyFinding& finding);
    // "2 KB duplicate"; empty for no duplicate bytes.
    static QString bytesText(std::int64_t bytes);
    static QString kindLabel(ContextCore::SkillRedundancyKind kind);
    static QColor kindColor(ContextCore::SkillRedundancyKind kind);
    // The tags of one member, in order: "KEEP CANDIDATE", "MANAGED CACHE".
    static QStringList memberTags(
        const ContextCore::SkillRedundancyFinding& finding, const ContextCore::SkillRedundancyMember& member);

signals:
    void expandedChanged(bool expanded);

private:
    QWidget* makeHeader(bool compact);
    QWidget* makeDetail();
    QWidget* makeMember(const ContextCore::SkillRedundancyMember& member);
    void applyExpanded();

    ContextCore::SkillRedundancyFinding finding_;
    bool expanded_;
    FirstFitContainer* header_ = nullptr;
    QList<QAbstractButton*> headerButtons_;
    QList<SymbolView*> chevrons_;
    QList<QLabel*> agents_;
    QLabel* bytes_ = nullptr;
    QLabel* recommendation_ = nullptr;
    QWidget* detail_ = nullptr;
};

// The distinct elements of `values` in the order of their first occurrence.
template <typename T> std::vector<T> uniqued(const std::vector<T>& values)
{
    std::vector<T> result;
    for (const T& value : values) {
        if (std::find(result.begin(), result.end(), value) == result.end())
            result.push_back(value);
    }
    return result;
}

} // namespace Ferrowind
