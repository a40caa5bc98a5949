#pragma once

#include "app/Core/FerrowindNavigation.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;

namespace Ferrowind {

class FerrowindModel;
class SymbolView;

// One row of the sidebar: symbol, text, and a mint highlight while selected.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(const QString& symbol, const QString& label, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void applyLook();

    SymbolView* symbol_;
    bool selected_ = false;
};

// The sidebar entry that opens the hub on its Diagnostics tab, with the configuration issue count.
class DiagnosticsEntry : public SidebarRow {
    Q_OBJECT
public:
    explicit DiagnosticsEntry(QWidget* parent = nullptr);

    void setIssues(qsizetype issueCount, qsizetype errorCount);
    QString issueLine() const;
    QColor issueColor() const;

    // "1,234 configuration issues" in the locale's grouping; "1 configuration issue".
    static QString issueLine(qsizetype issueCount, const QLocale& locale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void applyLook() override;

private:
    void refreshLook();

    QLabel* title_;
    QLabel* issues_;
    qsizetype issueCount_ = 0;
    qsizetype errorCount_ = 0;
};

// The window's 240-point sidebar: the word mark, one row per listed section, the diagnostics entry,
// the projects link and the privacy note. It follows the model's navigation fields.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 240;

    explicit Sidebar(FerrowindModel& model, QWidget* parent = nullptr);

    // The sections with a row, in order (every section but projects).
    static QList<AppSection> listedSections();
    static QString label(AppSection section);
    static QString symbol(AppSection section);

    SidebarRow* row(AppSection section) const;
    DiagnosticsEntry* diagnosticsEntry() const { return diagnostics_; }
    QAbstractButton* projectsLink() const { return projectsLink_; }

    // The issue count of the last configuration-health report and how many are errors.
    void setConfigurationIssues(qsizetype issueCount, qsizetype errorCount);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSelection();

    FerrowindModel& model_;
    QList<QPair<AppSection, SidebarRow*>> rows_;
    DiagnosticsEntry* diagnostics_;
    QAbstractButton* projectsLink_;
};

} // namespace Ferrowind
