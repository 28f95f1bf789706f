// Faders, read-outs and mute buttons, and keeping the driver's gains and mutes in step with them:
// writes are deferred to the next fast tick and coalesced; reads wait while a write is pending.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/mx_app.h"
#include "panel/fader_law.h"
#include "panel/mx_fader.h"
#include "panel/write_rules.h"
#include "ui/qt_colour.h"
#include "ui/text_colour.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

std::optional<float> heldGain(const std::optional<float>& reported) {
    return reported ? std::optional(panel::heldGain(*reported)) : std::nullopt;
}

}  // namespace

void MxApp::setMuteTint(int channel, bool muted) {
    ui::setRoleColour(muteBtn[static_cast<std::size_t>(channel)], QPalette::ButtonText,
                      muted ? ui::toQColor(ui::palette::kMuteTint)
                            : QApplication::palette().color(QPalette::ButtonText));
}

void MxApp::showDb(int channel) {
    const auto c = static_cast<std::size_t>(channel);
    const float gain = panel::gainForPosition(fader[c]->doubleValue());
    const QString readout = QString::fromStdString(panel::readoutText(gain));
    if (dbLabel[c]->text() != readout) {
        dbLabel[c]->setText(readout);
    }
    ui::setRoleColour(dbLabel[c], QPalette::WindowText,
                      ui::toQColor(panel::isBoost(gain) ? ui::palette::kBoostReadout
                                                        : ui::palette::kNormalReadout));
}

void MxApp::loadGains() {
    if (plugIn == hal::kUnknownObject || gainsDirty || mutesDirty) {
        return;
    }
    const auto gainsRead = driver::tryReadGains(*calls, plugIn);
    const auto mutesRead = driver::tryReadFlags(*calls, plugIn, driver::selector::kMutes);
    // A read that got no answer leaves its controls as they are, none of them known; an entry
    // missing from an answer shows the contract's default. Gains beyond the fader's range,
    // infinite ones included, show at its ends by the law.
    const auto gainEntries = gainsRead.value_or(driver::PerChannel<std::optional<float>>{});
    const auto muteEntries = mutesRead.value_or(driver::PerChannel<std::optional<bool>>{});
    const auto gains = driver::gainsOrUnity(gainEntries);
    const auto mutes = driver::mutesOrSounding(muteEntries);
    for (int i = 0; i < kChannels; ++i) {
        const auto c = static_cast<std::size_t>(i);
        gainRead[c] = heldGain(gainEntries[c]);
        muteRead[c] = muteEntries[c];
        gainMoved[c] = false;
        muteMoved[c] = false;
        if (gainsRead) {
            fader[c]->setDoubleValue(panel::positionForGain(gains[c]));
            showDb(i);
        }
        if (mutesRead) {
            muteBtn[c]->setChecked(mutes[c]);
            setMuteTint(i, mutes[c]);
        }
    }
}

void MxApp::faderMoved(MxFader* sender) {
    const int channel = tagOf(sender);
    const double position = sender->doubleValue();
    const double settled = panel::detented(position);
    if (settled != position) {
        sender->setDoubleValue(settled);
    }
    showDb(channel);
    gainMoved[static_cast<std::size_t>(channel)] = true;
    gainsDirty = true;
    lastTouch = now();
}

void MxApp::muteToggled(QAbstractButton* sender) {
    const int channel = tagOf(sender);
    const bool muted = sender->isChecked();
    setMuteTint(channel, muted);
    muteMoved[static_cast<std::size_t>(channel)] = true;
    mutesDirty = true;
    lastTouch = now();
    flushGains();
    setStatus(
        QString::asprintf(ui::pick(muted ? ui::text::kMuted : ui::text::kUnmuted), channel + 1));
}

std::optional<driver::PerChannel<float>> MxApp::gainsToWrite() {
    panel::Learnt<float, kChannels> known{};
    for (std::size_t c = 0; c < known.size(); ++c) {
        known[c] = gainMoved[c] ? std::optional(panel::gainForPosition(fader[c]->doubleValue()))
                                : gainRead[c];
    }
    return panel::everyChannelKnown(
        known,
        [this] {
            auto read = driver::tryReadGains(*calls, plugIn);
            if (read) {
                std::ranges::transform(*read, read->begin(),
                                       [](const std::optional<float>& g) { return heldGain(g); });
            }
            return read;
        },
        [this](std::size_t c, float gain) {
            gainRead[c] = gain;
            fader[c]->setDoubleValue(panel::positionForGain(gain));
            showDb(static_cast<int>(c));
        });
}

std::optional<driver::PerChannel<bool>> MxApp::mutesToWrite() {
    panel::Learnt<bool, kChannels> known{};
    for (std::size_t c = 0; c < known.size(); ++c) {
        known[c] = muteMoved[c] ? std::optional(muteBtn[c]->isChecked()) : muteRead[c];
    }
    return panel::everyChannelKnown(
        known, [this] { return driver::tryReadFlags(*calls, plugIn, driver::selector::kMutes); },
        [this](std::size_t c, bool muted) {
            muteRead[c] = muted;
            muteBtn[c]->setChecked(muted);
            setMuteTint(static_cast<int>(c), muted);
        });
}

void MxApp::flushGains() {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    if (gainsDirty) {
        // Gains that cannot be known are not written, and the volume is not changed: said as a
        // refused write is.
        const auto gains = gainsToWrite();
        const hal::Status written =
            gains ? driver::writeFloats(*calls, plugIn, driver::selector::kGains, *gains)
                  : hal::status::kUnspecified;
        // A drag refused at every tick says so once.
        if (written != hal::status::kOk && status->text() != ui::pick(ui::text::kVolumeFailed)) {
            setStatus(ui::pick(ui::text::kVolumeFailed));
        }
        gainsDirty = false;
    }
    if (mutesDirty) {
        // As a mute write's failure, mutes that cannot be known are not written, silently.
        if (const auto mutes = mutesToWrite()) {
            driver::writeFlags(*calls, plugIn, driver::selector::kMutes, *mutes);
        }
        mutesDirty = false;
    }
}

}  // namespace tavrin
