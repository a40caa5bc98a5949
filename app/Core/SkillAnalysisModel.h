#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for skill analysis (redundancy findings and skill activity). The redundancy summary, the skill
// activity snapshot and their operations join here with skill analysis. Confined to the main thread; a change signal
// fires only when its value really changes.
class SkillAnalysisModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The skill activity scan is running.
    bool isSkillActivityLoading() const { return isSkillActivityLoading_; }
    void setIsSkillActivityLoading(bool value);

signals:
    void isSkillActivityLoadingChanged();

private:
    bool isSkillActivityLoading_ = false;
};

} // namespace Ferrowind
