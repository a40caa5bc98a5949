#pragma once

#include "ContextCore/Discovery/AIContextFolderRanking.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ferrowind {

// One agent's start-up estimate for a project folder: pressure word, token estimate, where the
// instruction bytes come from and how many skills are available.
class AgentLoadCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentLoadCard(const ContextCore::AIContextFolderRanking& load, QWidget* parent = nullptr);

    const ContextCore::AIContextFolderRanking& load() const { return load_; }

    // "≈ n tokens" or "≈ n.nK tokens".
    static QString tokens(std::int64_t count);
    // The estimate the card shows: tokens when an instruction source loads automatically, else
    // "Not measured".
    static QString estimate(const ContextCore::AIContextFolderRanking& load);
    // One contribution row: the label, a flexible space and the byte count.
    static QWidget* contribution(const QString& label, std::int64_t bytes, QWidget* parent = nullptr);
    static QString pressureWord(ContextCore::AIContextPressure pressure);
    static QColor pressureColor(ContextCore::AIContextPressure pressure);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextCore::AIContextFolderRanking load_;
};

} // namespace Ferrowind
