#pragma once

#include <QAbstractButton>

namespace Ferrowind {

// One agent of the usage history's filter: a dot, filled while included, and the key in lower case.
class AgentToggle : public QAbstractButton {
public:
    AgentToggle(const QString& key, bool included, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    bool isIncluded() const { return included_; }
    QString key() const { return key_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    bool included_;
};

} // namespace Ferrowind
