// Keeping the strips in step with the driver: finding it, loading every strip, and the
// once-a-second refresh of what can change behind the panel's back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "app/mx_app.h"
#include "panel/mx_fader.h"
#include "ui/qt_colour.h"
#include "ui/text_colour.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

constexpr auto kGainsHold = std::chrono::milliseconds(1500);

QString nameText(const std::optional<std::string>& entry) {
    return entry ? QString::fromStdString(*entry) : QString();
}

// The pop-up item showing a device rate, or -1 for a rate the panel does not offer.
int rateItem(double hertz) {
    for (std::size_t i = 0; i < driver::kSampleRates.size(); ++i) {
        if (driver::kSampleRates[i] == hertz) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void setLabelColour(QLabel* label, const ui::palette::Rgba& colour) {
    ui::setRoleColour(label, QPalette::WindowText, ui::toQColor(colour));
}

}  // namespace

void MxApp::showName(int channel, const QString& name) {
    QLineEdit* field = nameField[static_cast<std::size_t>(channel)];
    if (field->text() != name) {
        field->setText(name);
    }
    // A name longer than the field reads from its beginning, not from where typing would go on.
    field->setCursorPosition(0);
    nameTyped[static_cast<std::size_t>(channel)] = false;
}

void MxApp::reload() {
    plugIn = driver::findPlugIn(*calls).plugIn;
    if (plugIn == hal::kUnknownObject) {
        // Said once when the driver goes, not again at each retry.
        if (status->text() != ui::pick(ui::text::kDriverNotFound)) {
            setStatus(ui::pick(ui::text::kDriverNotFound));
        }
        for (int i = 0; i < kChannels; ++i) {
            // Disabling the field would move the focus on as a Tab does, ending the edit; the
            // user's text waits for the driver instead.
            if (isBeingEdited(i)) {
                interruptedEdit = i;
                nameField[static_cast<std::size_t>(i)]->clearFocus();
            }
        }
        for (int i = 0; i < kChannels; ++i) {
            const auto c = static_cast<std::size_t>(i);
            shown[c]->setEnabled(false);
            nameField[c]->setEnabled(false);
            ratePop[c]->setEnabled(false);
            fader[c]->setEnabled(false);
            muteBtn[c]->setEnabled(false);
        }
        return;
    }

    auto names = driver::readNames(*calls, plugIn);
    const auto flags = driver::tryReadFlags(*calls, plugIn, driver::selector::kVisible);
    const auto visible =
        driver::visibilityOrShown(flags.value_or(driver::PerChannel<std::optional<bool>>{}));
    for (int i = 0; i < kChannels; ++i) {
        const auto c = static_cast<std::size_t>(i);
        shown[c]->setEnabled(true);
        nameField[c]->setEnabled(true);
        fader[c]->setEnabled(true);
        muteBtn[c]->setEnabled(true);
        if (!isBeingEdited(i) && interruptedEdit != i) {
            showName(i, names && c < names->size() ? nameText((*names)[c]) : QString());
        }
        shown[c]->setChecked(visible[c]);
    }
    lastNames = std::move(names);
    lastFlags = flags ? std::optional(visible) : std::nullopt;
    if (interruptedEdit) {
        QLineEdit* field = nameField[static_cast<std::size_t>(*interruptedEdit)];
        interruptedEdit.reset();
        if (qobject_cast<QLineEdit*>(win->focusWidget()) == nullptr) {
            field->setFocus(Qt::OtherFocusReason);
        }
    }

    loadGains();
    reloading = true;
    tickSlow();
    reloading = false;

    const QString current = status->text();
    if (current.startsWith(QString::fromUtf8(ui::text::kDriverNotFoundPrefix.es)) ||
        current.startsWith(QString::fromUtf8(ui::text::kDriverNotFoundPrefix.en))) {
        setStatus(QString());
    }
}

void MxApp::tickSlow() {
    if (plugIn == hal::kUnknownObject) {
        reload();
        return;
    }
    const driver::PlugInLookup lookup = driver::findPlugIn(*calls);
    if (!lookup.found()) {
        plugIn = hal::kUnknownObject;
        reload();
        return;
    }
    // The audio server restarted and handed the plug-in a new ID: the old one answers nothing
    // any more. That is the driver going away and coming back.
    if (lookup.plugIn != plugIn && !reloading) {
        plugIn = hal::kUnknownObject;
        reload();
        return;
    }

    const auto channels = driver::lookUpChannels(*calls);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const driver::ChannelLookup& channel = channels[c];
        const bool found = channel.device != hal::kUnknownObject;
        const bool inUse = found && channel.inUse.value_or(false);

        const char* state = "";
        if (!found) {
            state = ui::pick(ui::text::kHidden);
        } else if (inUse) {
            state = ui::pick(ui::text::kInUse);
        }
        const QString stateText = QString::fromUtf8(state);
        if (useLabel[c]->text() != stateText) {
            useLabel[c]->setText(stateText);
        }
        setLabelColour(useLabel[c], inUse ? ui::palette::kInUseLabel : ui::palette::kIdleLabel);

        ratePop[c]->setEnabled(found);
        if (found) {
            if (const auto rate = channel.rate) {
                const int item = rateItem(*rate);
                if (item >= 0 && ratePop[c]->currentIndex() != item) {
                    ratePop[c]->setCurrentIndex(item);
                }
            }
        }
    }

    if (!lastTouch || now() - *lastTouch > kGainsHold) {
        loadGains();
    }

    auto names = driver::readNames(*calls, plugIn);
    if (names && names != lastNames.value_or(driver::NameList{})) {
        const std::size_t shownNames = std::min<std::size_t>(names->size(), kChannels);
        for (std::size_t c = 0; c < shownNames; ++c) {
            if (!isBeingEdited(static_cast<int>(c))) {
                showName(static_cast<int>(c), nameText((*names)[c]));
            }
        }
        lastNames = std::move(names);
    }
}

}  // namespace tavrin
