#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class FerrowindModel;

// The outside skill manager agent-config as the model last checked it: verdict, counts,
// maintenance, the first findings and what the check covers. Its one button asks the model for a
// new check; it runs nothing else and changes no file.
class ManagedSkillHealthView : public QWidget {
    Q_OBJECT
public:
    explicit ManagedSkillHealthView(FerrowindModel* model, QWidget* parent = nullptr);

    FerrowindButton* checkButton() const { return check_; }
    // The status lines as shown, in order (verdict, counts, maintenance, findings, the extra line).
    QStringList statusTexts() const;
    // Colour of the verdict, or of the single line when no result is stored.
    QColor statusColor() const { return statusColor_; }
    // Absent while no result is stored.
    Disclosure* disclosure() const { return disclosure_; }
    // The disclosure's lines.
    QStringList disclosureTexts() const;

    static constexpr int visibleFindings = 8;

private:
    void rebuildStatus();
    void updateButton();

    FerrowindModel* model_;
    FerrowindButton* check_ = nullptr;
    QVBoxLayout* statusHost_ = nullptr;
    QWidget* status_ = nullptr;
    Disclosure* disclosure_ = nullptr;
    QColor statusColor_;
};

} // namespace Ferrowind
