// Showing and hiding channels, and choosing a channel's sample rate: what is written, what the
// driver's answer makes the status line say, and what the strip shows afterwards.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "panel_harness.h"

namespace tavrin {
namespace {

constexpr int kChannels = driver::kChannels;

Language languageOf(bool spanish) {
    return spanish ? Language::Spanish : Language::English;
}

std::string flagsJson(const std::vector<int>& flags) {
    return nlohmann::json(flags).dump();
}

// All 16 visible except the given channel indices.
std::vector<int> visibleBut(std::initializer_list<int> hidden) {
    std::vector<int> flags(kChannels, 1);
    for (const int i : hidden) {
        flags[static_cast<std::size_t>(i)] = 0;
    }
    return flags;
}

std::vector<int> asFlags(const nlohmann::json& value) {
    std::vector<int> flags;
    for (const auto& flag : value) {
        flags.push_back(flag.get<int>());
    }
    return flags;
}

// The panel's writes of `selector`: the journal's entries after the first `setup` ones, which
// the test made itself to prepare the driver.
std::vector<nlohmann::json> panelWrites(const PanelHarness& h, const std::string& selector,
                                        std::size_t setup) {
    auto all = h.driver.writes();
    std::vector<nlohmann::json> found;
    for (std::size_t k = setup; k < all.size(); ++k) {
        if (all[k].value("selector", "") == selector) {
            found.push_back(std::move(all[k]));
        }
    }
    return found;
}

// A driver whose read of the visibility flags right after a write of them answers `readBack`
// (nothing: the read fails) instead of the flags it keeps; every other call reaches the driver.
class ReadBackAfterWrite final : public hal::PropertyCalls {
  public:
    ReadBackAfterWrite(std::unique_ptr<hal::PropertyCalls> calls, std::optional<hal::Value> answer)
        : inner(std::move(calls)), readBack(std::move(answer)) {}

    hal::Status get(hal::ObjectId object, const hal::Address& address,
                    const std::optional<hal::Value>& qualifier, hal::Value& out) override {
        if (address.selector == driver::selector::kVisible && written) {
            written = false;
            if (!readBack) {
                return hal::status::kUnspecified;
            }
            out = *readBack;
            return hal::status::kOk;
        }
        return inner->get(object, address, qualifier, out);
    }
    hal::Status set(hal::ObjectId object, const hal::Address& address,
                    const hal::Value& value) override {
        written = written || address.selector == driver::selector::kVisible;
        return inner->set(object, address, value);
    }

  private:
    std::unique_ptr<hal::PropertyCalls> inner;
    std::optional<hal::Value> readBack;
    bool written = false;
};

hal::Value flagsValue(std::initializer_list<int> flags) {
    hal::Array array;
    for (const int flag : flags) {
        array.emplace_back(hal::Number{std::int32_t{flag}});
    }
    return array;
}

// The user's choice of an item in a pop-up: the selection moves, then the action fires.
void choose(QComboBox* pop, int item) {
    pop->setCurrentIndex(item);
    emit pop->activated(item);
}

// The audio object the driver hands out for channel number n's device.
hal::ObjectId deviceOf(PanelHarness& h, int number) {
    std::string out;
    if (h.driver.ctl({"get", "system", "uidd", "Tavrin_" + std::to_string(number)}, &out) != 0) {
        return hal::kUnknownObject;
    }
    const auto value = nlohmann::json::parse(out, nullptr, false);
    return value.is_number_unsigned() ? value.get<hal::ObjectId>() : hal::kUnknownObject;
}

const QString kInUse[] = {"Channel %1 is in use: close it in the app using it before hiding it.",
                          QString::fromUtf8("El canal %1 está en uso: ciérralo en el programa que "
                                            "lo usa antes de ocultarlo.")};
const QString kHidden[] = {"Channel %1 hidden: it no longer shows up in apps or video calls.",
                           "Canal %1 oculto: ya no sale en los programas ni en las videollamadas."};
const QString kVisible[] = {"Channel %1 visible.", "Canal %1 visible."};
const QString kRateSet[] = {"Channel %1 at %2.", "Canal %1 a %2."};
const QString kRateFailed[] = {"Couldn't change channel %1's sample rate.",
                               "No se pudo cambiar la frecuencia del canal %1."};

QString message(const QString (&texts)[2], bool spanish, int number) {
    return texts[spanish ? 1 : 0].arg(number);
}

}  // namespace

class VisibilityRateTest : public QObject {
    Q_OBJECT

  private slots:
    // The driver keeps a channel in use visible: the panel says so and the refresh puts the
    // checkbox back on.
    void hidingAChannelInUseIsRefused_data() { languageRows(); }
    void hidingAChannelInUseIsRefused() {
        QFETCH(bool, spanish);
        PanelHarness h;
        QVERIFY(h.ctl({"use", "5", "on"}));
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QVERIFY(p.shown(4)->isChecked());
        QTest::mouseClick(p.shown(4), Qt::LeftButton);

        const auto writes = panelWrites(h, "mxon", setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(asFlags(writes[0].at("value")), visibleBut({4}));
        QCOMPARE(p.status()->text(), message(kInUse, spanish, 5));
        QVERIFY(p.shown(4)->isChecked());
        QCOMPARE(h.channelState(5).at("visible").get<bool>(), true);
        QVERIFY(p.ratePop(4)->isEnabled());
    }

    // Hidden: the message, then (from the refresh the action runs) "hidden" and no rate pop-up.
    void hidingAnIdleChannel_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << false << "hidden";
        QTest::newRow("es") << true << "oculto";
    }
    void hidingAnIdleChannel() {
        QFETCH(bool, spanish);
        QFETCH(QString, label);
        PanelHarness h;
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QVERIFY(p.ratePop(4)->isEnabled());
        QTest::mouseClick(p.shown(4), Qt::LeftButton);

        QCOMPARE(asFlags(panelWrites(h, "mxon", setup).at(0).at("value")), visibleBut({4}));
        QCOMPARE(p.status()->text(), message(kHidden, spanish, 5));
        QVERIFY(!p.shown(4)->isChecked());
        QCOMPARE(p.useLabel(4)->text(), label);
        QVERIFY(!p.ratePop(4)->isEnabled());
        QCOMPARE(h.channelState(5).at("visible").get<bool>(), false);
    }

    void showingAChannel_data() { languageRows(); }
    void showingAChannel() {
        QFETCH(bool, spanish);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({4}))}));
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QVERIFY(!p.shown(4)->isChecked());
        QVERIFY(!p.ratePop(4)->isEnabled());
        QTest::mouseClick(p.shown(4), Qt::LeftButton);

        QCOMPARE(asFlags(panelWrites(h, "mxon", setup).at(0).at("value")), visibleBut({}));
        QCOMPARE(p.status()->text(), message(kVisible, spanish, 5));
        QVERIFY(p.shown(4)->isChecked());
        QCOMPARE(p.useLabel(4)->text(), QString());
        QVERIFY(p.ratePop(4)->isEnabled());
        QCOMPARE(h.channelState(5).at("visible").get<bool>(), true);
    }

    // Without a read-back entry for the channel the requested state counts as accepted, even when
    // the driver in fact refused it.
    void missingReadBackCountsAsAccepted_data() {
        QTest::addColumn<bool>("hide");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hide, read fails") << true << "fails" << kHidden[0];
        QTest::newRow("hide, four entries") << true << "[1,1,1,1]" << kHidden[0];
        QTest::newRow("hide, not an array") << true << "7" << kHidden[0];
        QTest::newRow("show, read fails") << false << "fails" << kVisible[0];
        QTest::newRow("show, four entries") << false << "[0,0,0,0]" << kVisible[0];
    }
    void missingReadBackCountsAsAccepted() {
        QFETCH(bool, hide);
        QFETCH(QString, readBack);
        QFETCH(QString, expected);
        std::optional<hal::Value> answer;
        if (readBack == "[1,1,1,1]") {
            answer = flagsValue({1, 1, 1, 1});
        } else if (readBack == "[0,0,0,0]") {
            answer = flagsValue({0, 0, 0, 0});
        } else if (readBack == "7") {
            answer = hal::Value{hal::Number{std::int32_t{7}}};
        }
        PanelHarness h;
        if (hide) {
            QVERIFY(h.ctl({"use", "5", "on"}));  // the driver would refuse
        } else {
            QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({4}))}));
        }
        h.wrapCalls = [&answer](std::unique_ptr<hal::PropertyCalls> calls) {
            return std::make_unique<ReadBackAfterWrite>(std::move(calls), answer);
        };
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QCOMPARE(p.shown(4)->isChecked(), hide);

        QTest::mouseClick(p.shown(4), Qt::LeftButton);
        QCOMPARE(panelWrites(h, "mxon", setup).size(), std::size_t{1});
        QCOMPARE(p.status()->text(), expected.arg(5));
    }

    // Without a driver a visibility click writes nothing and leaves the missing-driver message.
    void driverAbsentVisibilityDoesNothing() {
        PanelHarness h;
        QVERIFY(h.ctl({"driver", "remove"}));
        h.launch();
        auto& p = *h.probe;
        const QString notFound = p.status()->text();
        QVERIFY(!notFound.isEmpty());
        p.shown(4)->setChecked(false);  // as the click would leave it
        h.app->visibleChanged(p.shown(4));
        QVERIFY(h.driver.writes().empty());
        QCOMPARE(p.status()->text(), notFound);
        QVERIFY(!p.shown(4)->isChecked());
    }

    // Messages count channels from 1; the write carries every channel, not only the sender's.
    void channelNumbersAndTheWholeArray_data() {
        QTest::addColumn<int>("clicked");
        QTest::newRow("channel 1") << 0;
        QTest::newRow("channel 16") << 15;
    }
    void channelNumbersAndTheWholeArray() {
        QFETCH(int, clicked);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({2}))}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QVERIFY(!p.shown(2)->isChecked());
        QTest::mouseClick(p.shown(clicked), Qt::LeftButton);

        const auto writes = panelWrites(h, "mxon", setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(asFlags(writes[0].at("value")), visibleBut({2, clicked}));
        QCOMPARE(p.status()->text(), kHidden[0].arg(clicked + 1));
        QCOMPARE(h.channelState(3).at("visible").get<bool>(), false);
        QCOMPARE(h.channelState(clicked + 1).at("visible").get<bool>(), false);
        for (const int number : {1, 2, 4, 15, 16}) {
            QCOMPARE(h.channelState(number).at("visible").get<bool>(), number != clicked + 1);
        }
    }

    // A click writes, for every other channel, what the driver has now: a channel hidden from
    // outside since the panel loaded stays hidden, whether or not the panel's own load read it.
    // Where the driver's flags cannot be read now, or come without an entry for some channel,
    // nothing is written, for the write would show that channel again: the click is refused,
    // said as a refusal, and its checkbox goes back.
    void aClickWritesOnlyWhatWasReadForTheOthers_data() {
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QString>("reads");
        for (const int hidden : {0, 15}) {
            for (const char* reads : {"hidden after load", "load read fails", "both reads fail",
                                      "click read fails", "click read short"}) {
                QTest::addRow("channel %d, %s", hidden + 1, reads) << hidden << QString(reads);
            }
        }
    }
    void aClickWritesOnlyWhatWasReadForTheOthers() {
        QFETCH(int, hidden);
        QFETCH(QString, reads);
        const int clicked = hidden == 0 ? 15 : 0;
        const bool written = reads == "hidden after load" || reads == "load read fails";
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({hidden}))}));
        if (reads == "hidden after load") {
            QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({}))}));
            h.launch();
            QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({hidden}))}));
        } else {
            if (reads == "load read fails" || reads == "both reads fail") {
                QVERIFY(h.ctl({"fail", "mxon", "get", "what"}));
            }
            h.launch();
            if (reads == "load read fails") {
                QVERIFY(h.ctl({"fail", "mxon", "off"}));
            } else if (reads == "click read fails") {
                QVERIFY(h.ctl({"fail", "mxon", "get", "what"}));
            } else if (reads == "click read short") {
                auto flags = visibleBut({hidden});
                flags.resize(static_cast<std::size_t>(hidden));
                QVERIFY(h.ctl({"answer", "mxon", flagsJson(flags)}));
            }
        }
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QTest::mouseClick(p.shown(clicked), Qt::LeftButton);  // hides it

        const auto writes = panelWrites(h, "mxon", setup);
        if (written) {
            QCOMPARE(writes.size(), std::size_t{1});
            QCOMPARE(asFlags(writes[0].at("value")), visibleBut({hidden, clicked}));
            QCOMPARE(h.channelState(clicked + 1).at("visible").get<bool>(), false);
            QCOMPARE(p.status()->text(), kHidden[0].arg(clicked + 1));
        } else {
            QVERIFY(writes.empty());
            QCOMPARE(h.channelState(clicked + 1).at("visible").get<bool>(), true);
            QVERIFY(p.shown(clicked)->isChecked());
            QCOMPARE(p.status()->text(), kInUse[0].arg(clicked + 1));
        }
        QCOMPARE(h.channelState(hidden + 1).at("visible").get<bool>(), false);
    }

    // The rate of the chosen item goes to the device found by the channel's UID, as a Float64.
    void aRateChoiceIsWrittenToTheChannelsDevice_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("item");
        QTest::addColumn<double>("hertz");
        QTest::addColumn<QString>("title");
        QTest::newRow("en, 88,2 kHz on channel 3") << false << 3 << 2 << 88200.0 << "88,2 kHz";
        QTest::newRow("es, 88,2 kHz on channel 3") << true << 3 << 2 << 88200.0 << "88,2 kHz";
        QTest::newRow("en, 44,1 kHz on channel 1") << false << 1 << 0 << 44100.0 << "44,1 kHz";
        QTest::newRow("es, 96 kHz on channel 16") << true << 16 << 3 << 96000.0 << "96 kHz";
    }
    void aRateChoiceIsWrittenToTheChannelsDevice() {
        QFETCH(bool, spanish);
        QFETCH(int, number);
        QFETCH(int, item);
        QFETCH(double, hertz);
        QFETCH(QString, title);
        PanelHarness h;
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        const hal::ObjectId device = deviceOf(h, number);
        QVERIFY(device != hal::kUnknownObject);
        QVERIFY(device != deviceOf(h, number == 1 ? 2 : number - 1));

        choose(p.ratePop(number - 1), item);
        const auto writes = panelWrites(h, "nsrt", setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(writes[0].at("object").get<hal::ObjectId>(), device);
        QVERIFY(writes[0].at("value").is_number_float());
        QCOMPARE(writes[0].at("value").get<double>(), hertz);
        QCOMPARE(writes[0].at("status").get<int>(), 0);
        QCOMPARE(h.channelState(number).at("rate").get<double>(), hertz);
        QCOMPARE(p.status()->text(), kRateSet[spanish ? 1 : 0].arg(number).arg(title));
        QCOMPARE(p.ratePop(number - 1)->currentIndex(), item);
    }

    // No device (hidden behind the panel's back) or a device that rejects the rate: the failure
    // message; the pop-up keeps the choice until the once-a-second refresh.
    void aRateThatCannotBeSet_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("en, rejected") << false << false;
        QTest::newRow("es, rejected") << true << false;
        QTest::newRow("en, hidden channel") << false << true;
        QTest::newRow("es, hidden channel") << true << true;
    }
    void aRateThatCannotBeSet() {
        QFETCH(bool, spanish);
        QFETCH(bool, hidden);
        PanelHarness h;
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QCOMPARE(p.ratePop(2)->currentIndex(), 1);  // the driver's 48 kHz
        if (hidden) {
            QVERIFY(h.ctl({"set", "plugin", "mxon", flagsJson(visibleBut({2}))}));
        } else {
            QVERIFY(h.ctl({"fail", "nsrt", "set", "nope"}));
        }

        choose(p.ratePop(2), 2);
        QCOMPARE(p.status()->text(), message(kRateFailed, spanish, 3));
        QCOMPARE(panelWrites(h, "nsrt", setup).size(), std::size_t{hidden ? 0U : 1U});
        QCOMPARE(h.channelState(3).at("rate").get<double>(), 48000.0);
        QCOMPARE(p.ratePop(2)->currentIndex(), 2);
        QVERIFY(p.shown(2)->isChecked());  // no refresh ran, even for the hidden channel

        h.app->tickSlow();
        if (hidden) {
            QVERIFY(!p.ratePop(2)->isEnabled());
        } else {
            QCOMPARE(p.ratePop(2)->currentIndex(), 1);
        }
        QCOMPARE(p.status()->text(), message(kRateFailed, spanish, 3));
    }

    // The wheel over a closed pop-up chooses nothing; the keyboard on a pop-up that has the
    // focus does.
    void theWheelChoosesNoRateTheKeyboardDoes_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("angle");
        QTest::newRow("channel 1, wheel down") << 1 << -120;
        QTest::newRow("channel 1, wheel up") << 1 << 120;
        QTest::newRow("channel 16, wheel down") << 16 << -120;
        QTest::newRow("channel 16, wheel up") << 16 << 120;
    }
    void theWheelChoosesNoRateTheKeyboardDoes() {
        QFETCH(int, number);
        QFETCH(int, angle);
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QComboBox* pop = p.ratePop(number - 1);
        QCOMPARE(pop->currentIndex(), 1);  // the driver's 48 kHz, between two others

        const QPointF at = pop->rect().center();
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(at, pop->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pop, &wheel);
        }
        QCOMPARE(pop->currentIndex(), 1);
        QVERIFY(panelWrites(h, "nsrt", setup).empty());
        QCOMPARE(p.status()->text(), QString());

        pop->setFocus();
        QTest::keyClick(pop, angle < 0 ? Qt::Key_Down : Qt::Key_Up);
        const int chosen = angle < 0 ? 2 : 0;
        QCOMPARE(pop->currentIndex(), chosen);
        const auto writes = panelWrites(h, "nsrt", setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(writes[0].at("value").get<double>(),
                 driver::kSampleRates.at(static_cast<std::size_t>(chosen)));
        QCOMPARE(h.channelState(number).at("rate").get<double>(),
                 driver::kSampleRates.at(static_cast<std::size_t>(chosen)));
    }

    // Only the four items of the rate table choose a rate.
    void anItemOutsideTheTableDoesNothing_data() {
        QTest::addColumn<int>("item");
        QTest::newRow("nothing selected") << -1;
        QTest::newRow("a fifth item") << 4;
    }
    void anItemOutsideTheTableDoesNothing() {
        QFETCH(int, item);
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.driver.writes().size();
        QComboBox* pop = p.ratePop(2);
        pop->addItem("192 kHz");
        p.status()->setText("before");
        choose(pop, item);
        QCOMPARE(pop->currentIndex(), item);
        QVERIFY(panelWrites(h, "nsrt", setup).empty());
        QCOMPARE(p.status()->text(), QString("before"));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::VisibilityRateTest)
#include "visibility_rate_test.moc"
