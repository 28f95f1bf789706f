// Saving the channel names: every end of editing in any name field saves all 16, unless they are
// what the driver last reported.
#include <QLabel>
#include <QLineEdit>

#include "app/mx_app.h"
#include "contract/name_rule.h"
#include "ui/texts.h"

namespace tavrin {

void MxApp::controlTextDidEndEditing(QLineEdit* /*sender*/) {
    saveNames();
}

void MxApp::saveNames() {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    if (!lastNames) {
        // The names could not be read, so the fields the user left alone show nothing of the
        // driver's: written as they are, they would erase those channels' names. Read them now,
        // and write nothing while they stay unreadable.
        const driver::NamesRead read = driver::readNamesWithStatus(*calls, plugIn);
        if (!read.names) {
            setStatus(QString::asprintf(ui::pick(ui::text::kNamesFailed), read.status));
            return;
        }
        for (std::size_t c = 0; c < nameField.size(); ++c) {
            if (!nameTyped[c]) {
                std::optional<std::string> entry;
                if (c < read.names->size()) {
                    entry = (*read.names)[c];
                }
                showName(static_cast<int>(c), QString::fromStdString(entry.value_or("")));
            }
        }
    }

    driver::PerChannel<std::string> names;
    for (std::size_t c = 0; c < names.size(); ++c) {
        const QString typed = nameField[c]->text();
        const std::u16string_view kept =
            contract::trimmed(std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()),
                                                  static_cast<std::size_t>(typed.size())));
        names[c] =
            QString::fromUtf16(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
    }
    if (driver::NameList(names.begin(), names.end()) == lastNames.value_or(driver::NameList{})) {
        return;
    }

    const hal::Status written = driver::writeNames(*calls, plugIn, names);
    if (written != hal::status::kOk) {
        setStatus(QString::asprintf(ui::pick(ui::text::kNamesFailed), written));
    } else {
        setStatus(ui::pick(ui::text::kNamesSaved));
    }
    lastNames = driver::readNames(*calls, plugIn);
}

}  // namespace tavrin
