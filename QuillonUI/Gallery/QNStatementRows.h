#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// One ruled statement: a title, its body, and an optional status that is lit when `on`.
struct QNStatementRow {
    QString title;
    QString body;
    std::optional<QString> status;
    bool on = false;

    friend bool operator==(const QNStatementRow&, const QNStatementRow&) = default;
};

// A ruled list of statements. Each row lays out in three columns when at least 620 wide, else
// the title and status above the body.
class QNStatementRows : public QWidget {
public:
    static constexpr int wideWidth = 620;

    explicit QNStatementRows(QList<QNStatementRow> rows, QWidget* parent = nullptr);

    const QList<QNStatementRow>& rows() const { return rows_; }
    // The row widgets, in order (the top rule is not one of them).
    QList<QWidget*> entries() const { return entries_; }
    static bool isCompact(const QWidget* entry);

private:
    QList<QNStatementRow> rows_;
    QList<QWidget*> entries_;
};

} // namespace QuillonUI
