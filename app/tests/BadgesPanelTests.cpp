/*
 * Checks that the policy and evidence badges turn a state value into the right drawn text, spoken
 * name and theme colour, and that a panel keeps its padding. The state tests build each badge
 * directly from a value and read it back, so they need no window. The last test puts both badge
 * kinds into a themed panel and saves a picture, which covers the drawing itself. The tests share
 * nothing but the small policy builder, so they can run in any order.
 */
#include "QuillonUI/Components/QNStatusPill.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/Badges.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;
using ContextCore::EvidenceQuality;
using ContextCore::InvocationMode;
using ContextCore::SkillRuntimePolicy;

namespace {

// Leaving out the reason gives an empty one, which suits the cases that never look at the tool
// tip.
SkillRuntimePolicy policy(InvocationMode mode, bool isExplicit, std::string reason = {})
{
    SkillRuntimePolicy result;
    result.mode = mode;
    result.isExplicit = isExplicit;
    result.reason = std::move(reason);
    return result;
}

} // namespace

class BadgesPanelTests : public QObject {
    Q_OBJECT
private slots:
    void policyBadges()
    {
        // Automatic without an explicit declaration is the one state with a "· default" label. The
        // reason must come through unchanged as the tool tip.
        PolicyBadge byDefault(policy(InvocationMode::automatic, false, "No declaration; Codex default."));
        QCOMPARE(byDefault.text(), QStringLiteral("auto · default"));
        QCOMPARE(byDefault.accessibleName(), QStringLiteral("Auto · default"));
        QCOMPARE(byDefault.toolTip(), QStringLiteral("No declaration; Codex default."));
        QCOMPARE(byDefault.color(), FerrowindTheme::mint());

        struct Case {
            InvocationMode mode;
            bool isExplicit;
            const char* label;
            QColor color;
        };
        // The label column holds the spoken form, and the drawn text is its lower-case form:
        // "Manual only" is drawn as "manual only". Manual only, with isExplicit false, gets no "·
        // default" suffix, so a missing declaration alters the label only for the automatic mode.
        const Case cases[] = {
            {InvocationMode::automatic, true, "Auto-invocable", FerrowindTheme::mint()},
            {InvocationMode::manualOnly, false, "Manual only", FerrowindTheme::amber()},
            {InvocationMode::modelOnly, true, "Model only", FerrowindTheme::blue()},
            {InvocationMode::disabled, true, "Disabled", FerrowindTheme::coral()},
            {InvocationMode::unsupported, false, "Not exposed", FerrowindTheme::muted()},
            {InvocationMode::unverified, false, "Needs review", FerrowindTheme::muted()},
        };
        for (const Case& c : cases) {
            PolicyBadge badge(policy(c.mode, c.isExplicit));
            QCOMPARE(badge.text(), QString::fromUtf8(c.label).toLower());
            QCOMPARE(badge.accessibleName(), QString::fromUtf8(c.label));
            QCOMPARE(badge.color(), c.color);
        }
    }

    void evidenceBadges()
    {
        struct Case {
            EvidenceQuality quality;
            const char* word;
            QColor color;
        };
        const Case cases[] = {
            {EvidenceQuality::measured, "Measured", FerrowindTheme::mint()},
            {EvidenceQuality::derived, "Derived", FerrowindTheme::blue()},
            {EvidenceQuality::estimated, "Estimated", FerrowindTheme::amber()},
            {EvidenceQuality::partial, "Partial", FerrowindTheme::amber()},
            {EvidenceQuality::unavailable, "Unavailable", FerrowindTheme::muted()},
        };
        for (const Case& c : cases) {
            EvidenceBadge badge(c.quality);
            // Evidence badges speak their word in capitals, unlike policy badges: "Measured" is
            // drawn as "measured" and announced as "MEASURED".
            QCOMPARE(badge.text(), QString::fromUtf8(c.word).toLower());
            QCOMPARE(badge.accessibleName(), QString::fromUtf8(c.word).toUpper());
            QCOMPARE(badge.color(), c.color);
            // The pill draws in the badge's colour through the palette's brand.
            QCOMPARE(QuillonUI::QNStatusPill::toneColor(
                         QuillonUI::QNPalette::of(badge.pill()), QuillonUI::QNStatusPill::Tone::brand),
                c.color);
        }
    }

    void panelIsACardWithThePadding()
    {
        Panel panel(18);
        QCOMPARE(panel.padding(), 18.0);
    }

    void badgesRender()
    {
        QWidget host;
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        // The layout makes the host the panel's parent, so the host on the stack deletes the panel
        // when the test ends.
        auto* layout = new QVBoxLayout(&host);
        auto* panel = new Panel(18);
        panel->addWidget(new QLabel(QStringLiteral("Panel content")));
        panel->addWidget(new PolicyBadge(policy(InvocationMode::automatic, false)));
        panel->addWidget(new PolicyBadge(policy(InvocationMode::disabled, true)));
        panel->addWidget(new EvidenceBadge(EvidenceQuality::partial));
        panel->addWidget(new EvidenceBadge(EvidenceQuality::derived));
        layout->addWidget(panel);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("badges-panel"), 320, 0).isEmpty());
    }
};

QTEST_MAIN(BadgesPanelTests)
#include "BadgesPanelTests.moc"
