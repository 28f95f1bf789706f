// Qt's own texts (a text field's context menu, an alert's standard buttons) in the interface
// language, from the Qt translations the system installs.
#pragma once

#include <memory>

class QTranslator;

namespace tavrin::app {

// Installs Qt's Spanish texts when `spanish`, for as long as the result lives. Null when English
// is wanted (Qt's own language) or the system has no translations: Qt's English texts stay.
std::unique_ptr<QTranslator> installQtTexts(bool spanish);

}  // namespace tavrin::app
