/*
 * Loads and installs Qt's Spanish catalogue; the caller owns it, as Qt does not, and destroying it
 * uninstalls it.
 */
#include "app/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavrin::app {

std::unique_ptr<QTranslator> installQtTexts(bool spanish) {
    if (!spanish) {
        return nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // A failed load skips the install, and either failure frees the translator on return.
    if (!translator->load(QStringLiteral("qtbase_es"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return nullptr;
    }
    return translator;
}

}  // namespace tavrin::app
