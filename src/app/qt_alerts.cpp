#include "app/qt_alerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavrin {

void QtAlerts::inform(QWidget* parent, const QString& message, const QString& informative) {
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(message);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtAlerts::confirm(QWidget* parent, const QString& message, const QString& informative,
                       const QString& accept, const QString& reject) {
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informative);
    QPushButton* first = box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}

}  // namespace tavrin
