// Faders, read-outs and mute buttons, and keeping the driver's gains and mutes in step with them:
// writes are deferred to the next fast tick and coalesced; reads wait while a write is pending.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/mx_app.h"
#include "panel/fader_law.h"
#include "panel/mx_fader.h"
#include "ui/qt_colour.h"
#include "ui/text_colour.h"
#include "ui/texts.h"

namespace tavrin {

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
    // Gains beyond the fader's range, infinite ones included, show at its ends by the law.
    const auto gains = driver::gainsOrUnity(driver::readGains(*calls, plugIn));
    const auto mutes =
        driver::mutesOrSounding(driver::readFlags(*calls, plugIn, driver::selector::kMutes));
    for (int i = 0; i < kChannels; ++i) {
        const auto c = static_cast<std::size_t>(i);
        fader[c]->setDoubleValue(panel::positionForGain(gains[c]));
        showDb(i);
        muteBtn[c]->setChecked(mutes[c]);
        setMuteTint(i, mutes[c]);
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
    gainsDirty = true;
    lastTouch = now();
}

void MxApp::muteToggled(QAbstractButton* sender) {
    const int channel = tagOf(sender);
    const bool muted = sender->isChecked();
    setMuteTint(channel, muted);
    mutesDirty = true;
    lastTouch = now();
    flushGains();
    setStatus(
        QString::asprintf(ui::pick(muted ? ui::text::kMuted : ui::text::kUnmuted), channel + 1));
}

void MxApp::flushGains() {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    if (gainsDirty) {
        driver::PerChannel<float> gains{};
        for (std::size_t c = 0; c < gains.size(); ++c) {
            gains[c] = panel::gainForPosition(fader[c]->doubleValue());
        }
        // A drag refused at every tick says so once.
        if (driver::writeFloats(*calls, plugIn, driver::selector::kGains, gains) !=
                hal::status::kOk &&
            status->text() != ui::pick(ui::text::kVolumeFailed)) {
            setStatus(ui::pick(ui::text::kVolumeFailed));
        }
        gainsDirty = false;
    }
    if (mutesDirty) {
        driver::PerChannel<bool> mutes{};
        for (std::size_t c = 0; c < mutes.size(); ++c) {
            mutes[c] = muteBtn[c]->isChecked();
        }
        driver::writeFlags(*calls, plugIn, driver::selector::kMutes, mutes);
        mutesDirty = false;
    }
}

}  // namespace tavrin
