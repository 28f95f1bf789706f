#include "ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>

namespace tavrin::ui {
namespace {

const QString kFamily = QStringLiteral("PT Sans");
const QString kNarrowFamily = QStringLiteral("PT Sans Narrow");

}  // namespace

QFont interfaceFont(double size) {
    QFont font = QFontDatabase::hasFamily(kFamily)
                     ? QFont(kFamily)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(size));
    return font;
}

void narrowToFit(QLabel* label, int room) {
    if (QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= room ||
        label->font().family() != kFamily || !QFontDatabase::hasFamily(kNarrowFamily)) {
        return;
    }
    QFont narrow = label->font();
    narrow.setFamily(kNarrowFamily);
    label->setFont(narrow);
}

}  // namespace tavrin::ui
