#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for configuration health (the audits of the agents' configuration). The configuration-health report
// and its refresh and verification join here with configuration audits. Confined to the main thread; a change signal
// fires only when its value really changes.
class ConfigurationHealthModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The configuration issues are being verified.
    bool isVerifyingConfigurationIssues() const { return isVerifyingConfigurationIssues_; }
    void setIsVerifyingConfigurationIssues(bool value);

signals:
    void isVerifyingConfigurationIssuesChanged();

private:
    bool isVerifyingConfigurationIssues_ = false;
};

} // namespace Ferrowind
