/*
 * Shows one path as wrapping, selectable text beside a button that reveals it in the file manager.
 * The path as given is kept for path() and the reveal call, while the shown text is abbreviated,
 * passed through displayName and then filled with break characters by the label. Code that needs
 * the real path must therefore use path() and not the label's text.
 */
#include "app/Plugins/PluginPathRow.h"

#include "ContextCore/Support/PathUtilities.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolButton.h"
#include "app/Shell/TextStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace Ferrowind {

namespace {

constexpr QChar breakOpportunity(0x200B);

// A wrapping label that may break a path after any "/": it carries invisible break opportunities,
// which copying leaves out.
class PathLabel : public QLabel {
public:
    explicit PathLabel(const QString& text, QWidget* parent = nullptr)
        : QLabel(parent)
    {
        QString shown = text;
        // The break character follows the slash, so a wrapped line ends with "/" and the next
        // begins with a folder name.
        shown.replace(QLatin1Char('/'), QStringLiteral("/") + breakOpportunity);
        setText(shown);
        setAccessibleName(text);
        // Plain text keeps a path containing "<" or "&" from being read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setCursor(Qt::IBeamCursor);
        // Ignored makes the layout disregard the label's preferred width, so a long path wraps
        // instead of widening the row; the minimum of 40 keeps it from collapsing.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            // With nothing selected, the whole shown text is copied, still in its abbreviated
            // form.
            QString copied = hasSelectedText() ? selectedText() : text();
            copied.remove(breakOpportunity);
            QApplication::clipboard()->setText(copied);
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }
};

} // namespace

QString PluginPathRow::abbreviated(const QString& path, const QString& home)
{
    QString folder = home;
    // Trailing slashes go so that the prefix ends in exactly one: "/home/dev//" becomes
    // "/home/dev". The size check leaves a lone "/" for the test that follows.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // An empty home would make the prefix "/" and turn "/opt/x" into "~/opt/x".
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return path;
    const QString prefix = folder + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return path;
    return QStringLiteral("~/") + path.mid(prefix.size());
}

PluginPathRow::PluginPathRow(const QString& path, const QString& home, QWidget* parent)
    : QWidget(parent)
    , path_(path)
    , displayText_(displayName(abbreviated(path, home)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_ = new PathLabel(displayText_, this);
    label_->setObjectName(QStringLiteral("pathText"));
    label_->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(label_, FerrowindTheme::muted());
    row->addWidget(label_, 1, Qt::AlignTop);

    reveal_ = new SymbolButton(QStringLiteral("folder"), FerrowindTheme::mint(), QSize(20, 18), this);
    reveal_->setObjectName(QStringLiteral("reveal"));
    reveal_->setToolTip(QStringLiteral("Show in File Manager"));
    const QString name = fromUtf8(ContextCore::lastPathComponent(path.toStdString()));
    reveal_->setAccessibleName(QStringLiteral("Show ") + displayName(name) + QStringLiteral(" in File Manager"));
    connect(reveal_, &QAbstractButton::clicked, this, [target = path] { FileManagerReveal::reveal(target); });
    row->addWidget(reveal_, 0, Qt::AlignTop);
}

} // namespace Ferrowind

#include "moc_PluginPathRow.cpp"
