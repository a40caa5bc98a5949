#pragma once

#include <QWidget>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class UsageAllowanceView;

// The usage section while the usage desk is still to come: the section's screen header over the
// allowance panel, on a scrolling page whose width decides the panel's layout flags as the desk's
// does (stacked below 600 points, side by side from 680).
class UsageAllowanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit UsageAllowanceScreen(FerrowindModel* model, QWidget* parent = nullptr);

    UsageAllowanceView* allowanceView() const { return allowance_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* column_;
    UsageAllowanceView* allowance_;
};

} // namespace Ferrowind
