/*
 * Shows the model's last managed-setup check and lets the user ask for another. The fixed parts
 * are built once in the constructor; the status area is thrown away and rebuilt whenever the model
 * reports a new result or error, while the button follows the model's checking flag separately. No
 * result is kept here: each rebuild reads it from the model, and only the colour, the current
 * widgets and the disclosure's open state pass through this class.
 */
#include "app/Diagnostics/ManagedSkillHealthView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/DiagnosticsWidgets.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using DiagnosticsWidgets::wrappedText;

ManagedSkillHealthView::ManagedSkillHealthView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("managedSkillHealth"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    const QColor text = FerrowindTheme::palette().foreground;
    titles->addWidget(makeText(QStringLiteral("Managed setup"), textFont(TextStyle::headline), text, this));
    titles->addWidget(wrappedText(QStringLiteral("agent-config · registered installations across agents"),
        textFont(TextStyle::caption), FerrowindTheme::muted(), this));
    header->addLayout(titles, 1);
    check_ = DiagnosticsWidgets::smallButton({}, QStringLiteral("Check managed setup"), this);
    check_->setObjectName(QStringLiteral("checkManagedSetup"));
    // Asks the model itself instead of relying on the button being disabled, so a click during a
    // running check does not start a second one.
    connect(check_, &QAbstractButton::clicked, this, [this] {
        if (!model_->configurationHealth().isCheckingManagedSkills())
            model_->checkManagedSkills();
    });
    header->addWidget(check_, 0, Qt::AlignTop);
    column->addLayout(header);

    // The status gets a host widget of its own, so a rebuild can swap its content without working
    // out a position between the header and the notes below.
    auto* statusHost = new QWidget(this);
    statusHost_ = new QVBoxLayout(statusHost);
    statusHost_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(statusHost);

    column->addWidget(wrappedText(
        QStringLiteral("Runs the installed agent-config status command. It does not sync or repair skills."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), this));
    column->addWidget(wrappedText(QStringLiteral("The broader scan below can still find problems outside the "
                                                 "manager\u2019s registered targets. A partial discovery scan is "
                                                 "not an all-clear."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), this));

    // Result and error arrive by separate signals and both lead to a full rebuild, since either
    // can change which of the two layouts or which sentence applies.
    const auto& health = model_->configurationHealth();
    connect(
        &health, &ConfigurationHealthModel::managedSkillHealthChanged, this, &ManagedSkillHealthView::rebuildStatus);
    connect(&health, &ConfigurationHealthModel::managedSkillHealthErrorChanged, this,
        &ManagedSkillHealthView::rebuildStatus);
    connect(&health, &ConfigurationHealthModel::isCheckingManagedSkillsChanged, this,
        &ManagedSkillHealthView::updateButton);
    // The signals report later changes only; a result or a running check that the model already
    // has must be drawn here.
    rebuildStatus();
    updateButton();
}

void ManagedSkillHealthView::updateButton()
{
    // Reads the flag afresh, so the label and the enabled state cannot disagree with each other.
    const bool checking = model_->configurationHealth().isCheckingManagedSkills();
    check_->setText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check managed setup"));
    check_->setEnabled(!checking);
}

void ManagedSkillHealthView::rebuildStatus()
{
    // Must be read before the old disclosure is dropped below. The open state carries over from
    // one stored result to the next; a rebuild without a result leaves no disclosure to read, so
    // the one after it starts folded.
    const bool wasExpanded = disclosure_ && disclosure_->isExpanded();
    if (status_) {
        // deleteLater() waits for the event loop. Until then the old widget is still in the host,
        // and hiding it keeps it from showing or taking up space beside its successor.
        status_->hide();
        status_->deleteLater();
    }
    // The disclosure is a child of the widget just given up, so the pointer would dangle. It stays
    // null when no result is stored, which is what disclosure() promises.
    disclosure_ = nullptr;
    // A layout's parentWidget() is the widget it is installed on, here the host made in the
    // constructor.
    status_ = new QWidget(statusHost_->parentWidget());
    auto* column = new QVBoxLayout(status_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QFont small = textFont(TextStyle::caption);

    const auto& health = model_->configurationHealth().managedSkillHealth();
    // Without a stored result the area is a single amber line: the model's error if there is one,
    // otherwise the sentence that nothing has been checked.
    if (!health) {
        statusColor_ = FerrowindTheme::amber();
        const auto error = model_->configurationHealth().managedSkillHealthError();
        auto* line = wrappedText(
            error.value_or(QStringLiteral("Managed setup has not been checked.")), small, statusColor_, status_);
        line->setObjectName(QStringLiteral("managedStatusLine"));
        column->addWidget(line);
    } else {
        const bool healthy = health->healthy();
        // Kept in the member as well as used for the verdict, so statusColor() reports the colour
        // that is on screen.
        statusColor_ = healthy ? FerrowindTheme::mint() : FerrowindTheme::amber();
        auto* verdict = DiagnosticsWidgets::iconLabel(
            healthy ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"),
            healthy ? QStringLiteral("Registered setup matches") : QStringLiteral("Managed setup needs review"),
            textFont(TextStyle::subheadline, QFont::DemiBold), statusColor_, status_);
        verdict->setObjectName(QStringLiteral("managedVerdict"));
        column->addWidget(verdict);
        column->addWidget(wrappedText(QStringLiteral("%1 entries · %2 installation problems · %3 unmanaged")
                                          .arg(health->summary.entryCount)
                                          .arg(health->summary.problemCount)
                                          .arg(health->summary.unmanagedCount),
            textFont(TextStyle::callout), FerrowindTheme::palette().foreground, status_));
        column->addWidget(
            wrappedText(QStringLiteral("Hourly maintenance: %1. Scope: %2.")
                            .arg(displayName(health->maintenance.status), displayName(health->maintenance.scope)),
                small, FerrowindTheme::muted(), status_));
        const auto findings = health->findings();
        // Lists at most visibleFindings entries, and the line after the loop counts the rest. With
        // 11 findings, 8 are listed and the line says 3 additional; with exactly 8 there is no
        // such line.
        for (std::size_t i = 0; i < findings.size() && i < visibleFindings; ++i)
            column->addWidget(wrappedText(displayName(findings[i]), small, FerrowindTheme::amber(), status_));
        if (findings.size() > visibleFindings)
            column->addWidget(wrappedText(
                QStringLiteral("%1 additional findings in agent-config status.").arg(findings.size() - visibleFindings),
                small, FerrowindTheme::palette().foreground, status_));

        disclosure_ = new Disclosure(QStringLiteral("What this verifies"), status_);
        auto* content = new QWidget;
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 2, 0, 0);
        lines->setSpacing(4);
        QStringList texts {
            QStringLiteral("Pinned revisions, materialized content against its sync snapshot, patch and policy "
                           "recipes, registered links, and maintenance registration and last exit status."),
            QStringLiteral("Scope: %1. Checked: %2.").arg(displayName(health->scope), displayName(health->generatedAt)),
        };
        // The sentence goes in before the closing one, so the read-only note stays last in either
        // case.
        if (health->repositoryDirty)
            texts.append(QStringLiteral("The manager repository has uncommitted changes; they were preserved."));
        texts.append(QStringLiteral("This check is read-only. Plugin activation, credentials and successful skill use "
                                    "are separate evidence. Desktop targets require manual sync after changes."));
        for (const QString& text : texts)
            lines->addWidget(wrappedText(text, small, FerrowindTheme::muted(), content));
        disclosure_->setContent(content);
        // Restores what was read at the top, so a new check does not fold the explanation while
        // someone is reading it.
        disclosure_->setExpanded(wasExpanded);
        column->addWidget(disclosure_);
    }
    statusHost_->addWidget(status_);
    // A child added to a parent that is already visible stays hidden until shown. During
    // construction the call has no visible effect yet, because the view itself is not on screen.
    status_->show();
}

QStringList ManagedSkillHealthView::statusTexts() const
{
    QStringList texts;
    if (!status_)
        return texts;
    // findChildren() searches all levels, so the labels inside the disclosure turn up as well and
    // are skipped here; disclosureTexts() returns those of its content.
    for (QLabel* label : status_->findChildren<QLabel*>()) {
        if (disclosure_ && disclosure_->isAncestorOf(label))
            continue;
        texts.append(label->text());
    }
    return texts;
}

QStringList ManagedSkillHealthView::disclosureTexts() const
{
    QStringList texts;
    // Gives the lines whether the disclosure is open or folded, and an empty list when no result
    // is stored.
    if (disclosure_ && disclosure_->content())
        for (QLabel* label : disclosure_->content()->findChildren<QLabel*>())
            texts.append(label->text());
    return texts;
}

} // namespace Ferrowind

#include "moc_ManagedSkillHealthView.cpp"
