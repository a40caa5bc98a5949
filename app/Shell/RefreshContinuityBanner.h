#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace Ferrowind {

// The strip the context screens show while a refresh runs: whether earlier results stay on screen
// and the seconds since the refresh began. Only the elapsed label changes with the clock.
class RefreshContinuityBanner : public QWidget {
    Q_OBJECT
public:
    RefreshContinuityBanner(const QDateTime& started, bool hasPreviousResults, QWidget* parent = nullptr);

    QDateTime started() const { return started_; }
    bool hasPreviousResults() const { return hasPreviousResults_; }
    QString titleText() const;
    QString elapsedText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    QDateTime started_;
    bool hasPreviousResults_;
    QLabel* title_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QTimer timer_;
};

} // namespace Ferrowind
