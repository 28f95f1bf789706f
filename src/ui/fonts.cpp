#include "ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>

namespace tavrin::ui {
namespace {

const QString kFamily = QStringLiteral("PT Sans");
const QString kNarrowFamily = QStringLiteral("PT Sans Narrow");

// Each question matches a family against every installed font; the panel asks for a hundred
// widgets as it starts, and the answer does not change while it runs.
bool hasInterfaceFamily() {
    static const bool has = QFontDatabase::hasFamily(kFamily);
    return has;
}
bool hasNarrowFamily() {
    static const bool has = QFontDatabase::hasFamily(kNarrowFamily);
    return has;
}

}  // namespace

QFont interfaceFont(double size) {
    QFont font = hasInterfaceFamily()
                     ? QFont(kFamily)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(size));
    return font;
}

void narrowToFit(QLabel* label, int room) {
    if (QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= room ||
        label->font().family() != kFamily || !hasNarrowFamily()) {
        return;
    }
    QFont narrow = label->font();
    narrow.setFamily(kNarrowFamily);
    label->setFont(narrow);
}

}  // namespace tavrin::ui
