// The panel's alerts as the desktop shows them: application-modal message boxes.
#pragma once

#include "app/mx_app.h"

namespace tavrin {

class QtAlerts final : public Alerts {
public:
    void inform(QWidget* parent, const QString& message, const QString& informative) override;
    bool confirm(QWidget* parent, const QString& message, const QString& informative,
                 const QString& accept, const QString& reject) override;
};

}  // namespace tavrin
