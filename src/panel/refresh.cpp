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
// Presence checks in a row without an answer, and nothing answered between them, after which
// the driver counts as gone: one is a late answer on a busy machine; two are a driver that said
// nothing for a second.
constexpr int kUnansweredWhenGone = 2;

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

const char* stateText(panel::ChannelState state) {
    switch (state) {
        case panel::ChannelState::kInUse:
            return ui::pick(ui::text::kInUse);
        case panel::ChannelState::kHidden:
            return ui::pick(ui::text::kHidden);
        case panel::ChannelState::kIdle:
            break;
    }
    return "";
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
    const driver::PlugInLookup lookup = driver::findPlugIn(*calls);
    // A lookup that got no answer keeps the driver the panel has; it is not found without one.
    if (lookup.found() || driver::presenceOf(lookup) == driver::Presence::kAbsent) {
        plugIn = lookup.plugIn;
    }
    if (plugIn == hal::kUnknownObject) {
        // Said once when the driver goes, not again at each retry; a message the user must act
        // on stays.
        if (!statusHeld && status->text() != ui::pick(ui::text::kDriverNotFoundHere)) {
            setStatus(ui::pick(ui::text::kDriverNotFoundHere));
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

    // A read that got no answer leaves the names and the checkboxes as they are; an entry
    // missing from an answer shows the contract's default.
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
        if (names && !isBeingEdited(i) && interruptedEdit != i) {
            showName(i, c < names->size() ? nameText((*names)[c]) : QString());
        }
        if (flags || !flagsShown) {
            shown[c]->setChecked(visible[c]);
        }
    }
    flagsShown = flagsShown || flags.has_value();
    if (names) {
        lastNames = std::move(names);
    }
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
    switch (driver::presenceOf(lookup)) {
        case driver::Presence::kUnknown:
            // No answer is no news: every strip stays as it is shown until one comes.
            if (++unansweredLookups < kUnansweredWhenGone) {
                return;
            }
            [[fallthrough]];
        case driver::Presence::kAbsent:
            unansweredLookups = 0;
            plugIn = hal::kUnknownObject;
            reload();
            return;
        case driver::Presence::kPresent:
            unansweredLookups = 0;
            break;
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
        const std::optional<bool> deviceFound =
            channel.device ? std::optional(*channel.device != hal::kUnknownObject) : std::nullopt;
        channelState[c] = panel::stateAfter(channelState[c], deviceFound, channel.inUse);
        const QString text = QString::fromUtf8(stateText(channelState[c]));
        if (useLabel[c]->text() != text) {
            useLabel[c]->setText(text);
        }
        setLabelColour(useLabel[c], channelState[c] == panel::ChannelState::kInUse
                                        ? ui::palette::kInUseLabel
                                        : ui::palette::kIdleLabel);
        if (!deviceFound) {
            continue;
        }
        const bool found = *deviceFound;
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
