// Showing and hiding channels, and choosing a channel's sample rate.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "app/mx_app.h"
#include "panel/write_rules.h"
#include "ui/texts.h"

namespace tavrin {

void MxApp::visibleChanged(QCheckBox* sender) {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    const int channel = tagOf(sender);
    const bool requested = sender->isChecked();
    // The other channels as the driver has them now: one hidden or shown from outside since the
    // panel last read them keeps that. Without an answer for every one of them nothing is
    // written, for the write carries all sixteen and would show or hide what nobody chose;
    // the click is refused as the driver refuses one.
    panel::Learnt<bool, kChannels> current{};
    if (const auto read = driver::tryReadFlags(*calls, plugIn, driver::selector::kVisible)) {
        current = *read;
    }
    current[static_cast<std::size_t>(channel)] = requested;
    const auto flags = panel::everyChannel(current, panel::Learnt<bool, kChannels>{});
    if (!flags) {
        sender->setChecked(!requested);
        setStatus(QString::asprintf(ui::pick(ui::text::kChannelInUse), channel + 1));
        reload();
        return;
    }
    driver::writeFlags(*calls, plugIn, driver::selector::kVisible, *flags);
    const auto readBack = driver::readFlags(*calls, plugIn, driver::selector::kVisible);

    // No read-back, or no entry for the channel, counts as accepted.
    const bool effective = readBack[static_cast<std::size_t>(channel)].value_or(requested);

    const ui::Text* message = &ui::text::kChannelInUse;
    if (effective == requested) {
        message = requested ? &ui::text::kChannelVisible : &ui::text::kChannelHidden;
    }
    setStatus(QString::asprintf(ui::pick(*message), channel + 1));
    reload();
}

void MxApp::rateChanged(QComboBox* sender) {
    const int item = sender->currentIndex();
    if (item < 0 || item >= static_cast<int>(driver::kSampleRates.size())) {
        return;
    }
    const int channel = tagOf(sender);
    const hal::ObjectId device = driver::findDevice(*calls, channel + 1);
    const hal::Status written =
        device == hal::kUnknownObject
            ? hal::status::kBadObject
            : driver::setNominalRate(*calls, device,
                                     driver::kSampleRates[static_cast<std::size_t>(item)]);
    if (written == hal::status::kOk) {
        setStatus(QString::asprintf(ui::pick(ui::text::kRateSet), channel + 1,
                                    sender->currentText().toUtf8().constData()));
    } else {
        setStatus(QString::asprintf(ui::pick(ui::text::kRateFailed), channel + 1));
    }
}

}  // namespace tavrin
