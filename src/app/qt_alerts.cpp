#include "app/qt_alerts.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "ui/texts.h"

namespace tavrin {
namespace {

// The size at which an alert shows the application's icon.
constexpr int kIconSize = 64;

// Every alert is the application's own: titled with its name, as the desktop titles them.
void prepare(QMessageBox& box, const QString& message, const QString& informative) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromUtf8(ui::text::kWindowTitle));
    box.setText(message);
    box.setInformativeText(informative);
}

}  // namespace

void QtAlerts::inform(QWidget* parent, const QString& message, const QString& informative) {
    QMessageBox box(parent);
    prepare(box, message, informative);
    // An informational alert carries the application's icon, as the desktop's alerts do.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box.setIconPixmap(icon.pixmap(kIconSize, kIconSize));
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtAlerts::confirm(QWidget* parent, const QString& message, const QString& informative,
                       const QString& accept, const QString& reject) {
    QMessageBox box(parent);
    prepare(box, message, informative);
    box.setIcon(QMessageBox::Warning);
    QPushButton* first = box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}

}  // namespace tavrin
