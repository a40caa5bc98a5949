#pragma once

#include <QLocale>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class UnifiedUsageHistoryView;
class UsageAllowanceView;

// The usage section: on one scrolling page the screen header, the allowance panel, the unified
// history and, behind "show usage diagnostics", the service, model and range menus with the five
// folding chapters (summary, model mix, projects, recent sessions, sources). It writes only the
// model's service, model and range; its fold-outs are its own and start closed. Its layout follows
// its own measured size.
class FocusDeskView : public QWidget {
    Q_OBJECT
public:
    explicit FocusDeskView(FerrowindModel* model, QWidget* parent = nullptr);

    // The layout conditions of a desk size.
    struct Layout {
        bool compact = false; // width < 860 or height < 700
        bool narrow = false; // width < 600
        bool sideBySide = true; // width >= 680
        friend bool operator==(const Layout&, const Layout&) = default;
        static Layout of(QSize size);
    };
    // The widths of the service, model and range menus for a layout.
    struct MenuWidths {
        int service = 186;
        int model = 216;
        int range = 150;
        friend bool operator==(const MenuWidths&, const MenuWidths&) = default;
        static MenuWidths of(Layout layout);
    };

    // A token count in short form: one decimal and "B", "M" or "K" from 1e9, 1e6 and 1000 (tested
    // before dividing, so 999,950 reads "1000.0K"), otherwise the whole number in the locale.
    static QString formatTokens(std::uint64_t count, const QLocale& locale = QLocale());
    // An internet date-time (with or without fractional seconds) as an abbreviated local date and
    // short time; any other text unchanged.
    static QString shortTime(const QString& text, const QLocale& locale = QLocale());

    // The desk's last measured size; 1000 x 800 until the first measurement.
    QSize pageSize() const { return pageSize_; }
    Layout layout() const { return Layout::of(pageSize_); }

    bool showDiagnostics() const { return showDiagnostics_; }
    void setShowDiagnostics(bool show);
    // Chapters by key: "summary", "models", "projects", "sessions", "sources".
    bool isChapterExpanded(const QString& key) const;
    void setChapterExpanded(const QString& key, bool expanded);
    bool showAllProjects() const { return showAllProjects_; }
    void setShowAllProjects(bool show);

    UsageAllowanceView* allowanceView() const { return allowance_; }
    UnifiedUsageHistoryView* historyView() const { return history_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Chapter {
        QWidget* panel = nullptr;
        QAbstractButton* header = nullptr;
        QLabel* detail = nullptr;
        QWidget* chevron = nullptr;
        QVBoxLayout* content = nullptr;
        bool expanded = false;
    };

    void applyLayout();
    void rebuildHeader();
    void rebuildMenus();
    void scheduleRefresh();
    void refreshDiagnostics();
    void addChapter(const QString& key, const QString& title, const QString& icon);

    FerrowindModel* model_;
    QSize pageSize_ {1000, 800};
    std::optional<Layout> applied_;
    bool showDiagnostics_ = false;
    bool showAllProjects_ = false;
    bool refreshPending_ = false;

    QVBoxLayout* column_;
    QWidget* header_ = nullptr;
    UsageAllowanceView* allowance_;
    UnifiedUsageHistoryView* history_;
    QAbstractButton* diagnosticsToggle_;
    QWidget* menus_;
    QVBoxLayout* menusHost_;
    std::map<QString, Chapter> chapters_;
};

} // namespace Ferrowind
