// Finding the driver, losing it and finding it again, and the once-a-second refresh.
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <set>

#include "panel_harness.h"

namespace tavrin {
namespace {

constexpr int kChannels = driver::kChannels;

bool stripEnabled(const MxAppProbe& p, int i) {
    return p.shown(i)->isEnabled() && p.nameField(i)->isEnabled() && p.fader(i)->isEnabled() &&
           p.muteBtn(i)->isEnabled();
}

bool stripDisabled(const MxAppProbe& p, int i) {
    return !p.shown(i)->isEnabled() && !p.nameField(i)->isEnabled() && !p.ratePop(i)->isEnabled() &&
           !p.fader(i)->isEnabled() && !p.muteBtn(i)->isEnabled();
}

std::string namesJson(const std::vector<std::string>& names) {
    return nlohmann::json(names).dump();
}

// An audio server that restarts between any two lookups of the plug-in: each one answers a new
// ID, while the plug-in's properties stay where the stand-in keeps them.
class RestartingServer final : public hal::PropertyCalls {
  public:
    RestartingServer(std::unique_ptr<hal::PropertyCalls> calls, int& lookupCount)
        : inner(std::move(calls)), lookups(lookupCount) {}

    hal::Status get(hal::ObjectId object, const hal::Address& address,
                    const std::optional<hal::Value>& qualifier, hal::Value& out) override {
        if (address.selector == driver::selector::kPlugInForBundleId) {
            ++lookups;
            out = hal::ObjectId{1000} + static_cast<hal::ObjectId>(lookups);
            return hal::status::kOk;
        }
        return inner->get(object, address, qualifier, out);
    }
    hal::Status set(hal::ObjectId object, const hal::Address& address,
                    const hal::Value& value) override {
        return inner->set(object, address, value);
    }

  private:
    std::unique_ptr<hal::PropertyCalls> inner;
    int& lookups;
};

// A driver on a busy machine: some calls get no answer within their bound, as the transport then
// fails them ('what', the driver not said to be gone). In `misses` mode every third call of each
// selector goes unanswered, so that a channel's read answered in one refresh may go unanswered
// in the next; in `silent` mode none is answered.
class MissingCalls final : public hal::PropertyCalls {
  public:
    enum class Mode { kAnswering, kMisses, kSilent };

    MissingCalls(std::unique_ptr<hal::PropertyCalls> calls, const Mode& mode)
        : inner(std::move(calls)), current(mode) {}

    hal::Status get(hal::ObjectId object, const hal::Address& address,
                    const std::optional<hal::Value>& qualifier, hal::Value& out) override {
        if (missed(address.selector)) {
            return hal::status::kUnspecified;
        }
        return inner->get(object, address, qualifier, out);
    }
    hal::Status set(hal::ObjectId object, const hal::Address& address,
                    const hal::Value& value) override {
        if (missed(address.selector)) {
            return hal::status::kUnspecified;
        }
        return inner->set(object, address, value);
    }

  private:
    bool missed(std::uint32_t selector) {
        switch (current) {
            case Mode::kAnswering:
                return false;
            case Mode::kMisses:
                return (callsOf[selector]++ % 3) == 1;
            case Mode::kSilent:
                return true;
        }
        return false;
    }

    std::unique_ptr<hal::PropertyCalls> inner;
    const Mode& current;
    std::map<std::uint32_t, int> callsOf;
};

QString stateText(int i, const std::set<int>& hidden, const std::set<int>& inUse) {
    if (hidden.contains(i)) {
        return "hidden";
    }
    return inUse.contains(i) ? QString("\u25CF in use") : QString();
}

}  // namespace

class RefreshTest : public QObject {
    Q_OBJECT

  private slots:
    void driverMissingAtStartThenInstalled_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false
                            << "Tavrin driver not found. Start tavrin-driverd (or log in again).";
        QTest::newRow("es") << true
                            << "No encuentro el driver Tavrin. Arranca tavrin-driverd (o vuelve "
                               "a iniciar sesión).";
    }
    void driverMissingAtStartThenInstalled() {
        QFETCH(bool, spanish);
        QFETCH(QString, message);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        QVERIFY(h.ctl({"driver", "remove"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;
        QCOMPARE(p.status()->text(), message);
        QCOMPARE(p.plugIn(), hal::kUnknownObject);
        for (int i = 0; i < kChannels; ++i) {
            QVERIFY(stripDisabled(p, i));
        }

        h.app->tickSlow();  // still absent: retried, still disabled
        QCOMPARE(p.status()->text(), message);
        QVERIFY(stripDisabled(p, 0));

        QVERIFY(h.ctl({"driver", "install"}));
        h.app->tickSlow();
        QVERIFY(p.plugIn() != hal::kUnknownObject);
        QCOMPARE(p.status()->text(), QString());
        for (int i = 0; i < kChannels; ++i) {
            QVERIFY(stripEnabled(p, i));
            QVERIFY(p.ratePop(i)->isEnabled());
        }
        QCOMPARE(p.nameField(0)->text(), QString("Voice"));
    }

    void driverVanishingWhileRunningAndComingBack() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", "[1.0]"}));
        h.launch();
        auto& p = *h.probe;
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 1.0F);
        p.nameField(3)->setText("typed before the loss");

        QVERIFY(h.ctl({"driver", "remove"}));
        h.app->tickFast();  // the old plug-in's level read fails: the meter falls
        QCOMPARE(p.meter(0)->level(), 0.82F);
        h.app->tickSlow();
        QCOMPARE(p.status()->text(),
                 QString("Tavrin driver not found. Start tavrin-driverd (or log in again)."));
        QVERIFY(stripDisabled(p, 0));
        h.app->tickFast();  // absent: nothing moves
        QCOMPARE(p.meter(0)->level(), 0.82F);
        QCOMPARE(p.nameField(3)->text(), QString("typed before the loss"));

        QVERIFY(h.ctl({"driver", "install"}));
        h.app->tickSlow();
        QCOMPARE(p.status()->text(), QString());
        QVERIFY(stripEnabled(p, 0));
    }

    // The name being typed when the driver goes away is still there, and still being edited,
    // when it comes back; the other fields show the driver's names.
    void typingSurvivesTheDriverGoingAndComing_data() {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel 1") << 0;
        QTest::newRow("channel 16") << 15;
    }
    void typingSurvivesTheDriverGoingAndComing() {
        QFETCH(int, channel);
        PanelHarness h;
        std::vector<std::string> names(kChannels, "Driver's");
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(names)}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QLineEdit* field = p.nameField(channel);
        QVERIFY(beginEditing(h, channel));
        field->selectAll();
        QTest::keyClicks(field, "Half-typed");

        QVERIFY(h.ctl({"driver", "remove"}));
        h.app->tickSlow();
        QVERIFY(stripDisabled(p, channel));
        QCOMPARE(field->text(), QString("Half-typed"));
        h.app->tickSlow();
        QCOMPARE(field->text(), QString("Half-typed"));
        QCOMPARE(h.writesOf("mxnm").size(), setup);

        QVERIFY(h.ctl({"driver", "install"}));
        names[0] = names[15] = "Renamed meanwhile";
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(names)}));
        h.app->tickSlow();
        QVERIFY(stripEnabled(p, channel));
        QCOMPARE(field->text(), QString("Half-typed"));
        QTRY_VERIFY(field->hasFocus());
        const int other = channel == 0 ? 15 : 0;
        QCOMPARE(p.nameField(other)->text(), QString("Renamed meanwhile"));

        // Its editing goes on, and ends as usual.
        QTest::keyClicks(field, " line");
        QTest::keyClick(field, Qt::Key_Return);
        const auto writes = h.writesOf("mxnm");
        QCOMPARE(writes.size(), setup + 2);  // the test's own rename, then the panel's save
        QCOMPARE(writes.back().at("value").at(static_cast<std::size_t>(channel)).get<std::string>(),
                 std::string("Half-typed line"));
        QCOMPARE(writes.back().at("value").at(static_cast<std::size_t>(other)).get<std::string>(),
                 std::string("Renamed meanwhile"));
    }

    // The audio server restarted and handed the plug-in a new ID: the panel reloads with it
    // within a second, as if the driver had gone and come back, instead of asking the old ID
    // for ever.
    void aNewPlugInIdIsTheDriverComingBack() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-6]"}));
        QVERIFY(h.ctl({"answer", "mxlv", "[1.0]"}));
        QVERIFY(h.ctl({"answer", "bidp", "777"}));  // the ID from before the restart
        h.launch();
        auto& p = *h.probe;
        QCOMPARE(p.plugIn(), hal::ObjectId{777});
        QCOMPARE(p.nameField(0)->text(), QString());
        QCOMPARE(p.dbLabel(0)->text(), QString("+0.0"));

        QVERIFY(h.ctl({"answer", "bidp", "off"}));
        h.app->tickSlow();
        QVERIFY(p.plugIn() != hal::ObjectId{777});
        QVERIFY(p.plugIn() != hal::kUnknownObject);
        QCOMPARE(p.nameField(0)->text(), QString("Voice"));
        QCOMPARE(p.dbLabel(0)->text(), QString("-6.0"));
        QCOMPARE(p.status()->text(), QString());
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 1.0F);
    }

    // A plug-in whose ID changes at every lookup cannot send the refresh round in circles: each
    // tick makes a bounded number of lookups and returns.
    void aPlugInIdChangingAtEveryLookupIsBounded() {
        PanelHarness h;
        int lookups = 0;
        h.wrapCalls = [&lookups](std::unique_ptr<hal::PropertyCalls> calls) {
            return std::make_unique<RestartingServer>(std::move(calls), lookups);
        };
        h.launch();
        for (int tick = 0; tick < 3; ++tick) {
            const int before = lookups;
            h.app->tickSlow();
            QVERIFY(lookups - before <= 3);
            QVERIFY(h.probe->plugIn() != hal::kUnknownObject);
        }
    }

    void anotherStatusSurvivesReload() {
        PanelHarness h;
        h.launch();
        h.probe->status()->setText("Names saved.");
        h.app->reload();
        QCOMPARE(h.probe->status()->text(), QString("Names saved."));
    }

    void shortAndOddNameArrays() {
        PanelHarness h;
        std::vector<std::string> ten;
        for (int i = 1; i <= 10; ++i) {
            ten.push_back("ch" + std::to_string(i));
        }
        QVERIFY(h.ctl({"set", "plugin", "mxnm",
                       namesJson({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                  "n", "o", "p"})}));
        h.launch();
        auto& p = *h.probe;
        QCOMPARE(p.nameField(15)->text(), QString("p"));

        // reload: channels without an entry get an empty name
        QVERIFY(h.ctl({"answer", "mxnm", namesJson(ten)}));
        h.app->reload();
        QCOMPARE(p.nameField(9)->text(), QString("ch10"));
        QCOMPARE(p.nameField(10)->text(), QString());

        // the refresh: fields past a short array keep their text
        p.nameField(12)->setText("kept");
        ten[0] = "renamed";
        QVERIFY(h.ctl({"answer", "mxnm", namesJson(ten)}));
        h.app->tickSlow();
        QCOMPARE(p.nameField(0)->text(), QString("renamed"));
        QCOMPARE(p.nameField(12)->text(), QString("kept"));

        // a non-string entry reads as an empty name, on load and on refresh
        QVERIFY(h.ctl({"answer", "mxnm", R"(["x", {"i32": 5}, "z"])"}));
        h.app->reload();
        QCOMPARE(p.nameField(0)->text(), QString("x"));
        QCOMPARE(p.nameField(1)->text(), QString());
        QVERIFY(h.ctl({"answer", "mxnm", R"(["y", {"f32": 1.5}, "w"])"}));
        p.nameField(1)->setText("stale");
        h.app->tickSlow();
        QCOMPARE(p.nameField(0)->text(), QString("y"));
        QCOMPARE(p.nameField(1)->text(), QString());
    }

    void namesEqualToLastNamesTouchNoField() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        h.launch();
        h.probe->nameField(0)->setText("not yet saved");
        h.app->tickSlow();
        QCOMPARE(h.probe->nameField(0)->text(), QString("not yet saved"));
    }

    void theFieldBeingEditedKeepsTheUsersText() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.win()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.win()));
        p.nameField(2)->setFocus();
        QTRY_VERIFY(p.nameField(2)->hasFocus());
        QTest::keyClicks(p.nameField(2), "Typing");
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"one", "two", "three", "four"})}));
        h.app->tickSlow();
        QCOMPARE(p.nameField(2)->text(), QString("Typing"));
        QCOMPARE(p.nameField(1)->text(), QString("two"));
        QCOMPARE(p.nameField(3)->text(), QString("four"));
        h.app->reload();
        QCOMPARE(p.nameField(2)->text(), QString("Typing"));
    }

    // An entry missing from the driver's answer shows the contract's default, visible; a read
    // that got no answer shows nothing new: every checkbox stays as it was.
    void visibilityMissingOrShortCountsAsVisible() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxon", "[0]"}));
        h.launch();
        auto& p = *h.probe;
        QVERIFY(!p.shown(0)->isChecked());
        for (int i = 1; i < kChannels; ++i) {
            QVERIFY(p.shown(i)->isChecked());
        }
        QVERIFY(h.ctl({"answer", "mxon", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0]"}));
        QVERIFY(h.ctl({"fail", "mxon", "get", "what"}));
        h.app->reload();
        QVERIFY(!p.shown(0)->isChecked());
        QVERIFY(p.shown(15)->isChecked());
        QVERIFY(h.ctl({"fail", "mxon", "off"}));
        h.app->reload();
        QVERIFY(p.shown(0)->isChecked());
        QVERIFY(!p.shown(15)->isChecked());
    }

    void stateLabelsAndRates_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("en") << false << QString("\u25CF in use") << QString("hidden");
        QTest::newRow("es") << true << QString("\u25CF en uso") << QString("oculto");
    }
    void stateLabelsAndRates() {
        QFETCH(bool, spanish);
        QFETCH(QString, inUse);
        QFETCH(QString, hidden);
        PanelHarness h;
        QVERIFY(h.ctl({"use", "2", "on"}));
        QVERIFY(h.ctl({"set", "plugin", "mxon", "[1,1,1,1,0,1,1,1,1,1,1,1,1,1,1,1]"}));
        QVERIFY(h.ctl({"rate", "3", "88200"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;

        QCOMPARE(p.useLabel(0)->text(), QString());
        QCOMPARE(p.useLabel(1)->text(), inUse);
        QCOMPARE(p.useLabel(1)->palette().color(QPalette::WindowText), QColor(53, 208, 230));
        QCOMPARE(p.useLabel(4)->text(), hidden);
        QColor dim(241, 234, 216);
        dim.setAlphaF(0.45F);
        QCOMPARE(p.useLabel(4)->palette().color(QPalette::WindowText), dim);
        QVERIFY(!p.ratePop(4)->isEnabled());
        QVERIFY(p.ratePop(3)->isEnabled());
        QCOMPARE(p.ratePop(2)->currentIndex(), 2);

        // A rate the panel does not offer leaves the selection alone.
        QVERIFY(h.ctl({"rate", "3", "32000"}));
        h.app->tickSlow();
        QCOMPARE(p.ratePop(2)->currentIndex(), 2);
        QVERIFY(h.ctl({"rate", "3", "96000"}));
        h.app->tickSlow();
        QCOMPARE(p.ratePop(2)->currentIndex(), 3);
    }

    // A driver slow in every call, but answering each well within a call's bound, loses the
    // refresh nothing: every visible channel keeps its label and its rate pop-up, however long
    // the refresh's batches of reads take in all. Its hidden channel still shows "hidden".
    void aDriverSlowInEveryCallShowsEveryChannelAsItIs() {
        PanelHarness h;
        h.bound = std::chrono::milliseconds(300);
        QVERIFY(h.ctl({"use", "1", "on"}));
        QVERIFY(h.ctl({"use", "16", "on"}));
        QVERIFY(h.ctl({"set", "plugin", "mxon", "[1,1,1,1,1,1,1,0,1,1,1,1,1,1,1,1]"}));
        h.launch();
        auto& p = *h.probe;
        // A fifth of the bound a call: each of the sixteen device lookups alone is answered, the
        // batch of them takes three bounds and more.
        QVERIFY(h.ctl({"stall", "60"}));
        h.app->tickSlow();
        QVERIFY(h.ctl({"stall", "0"}));

        for (int i = 0; i < kChannels; ++i) {
            const bool hidden = i == 7;
            const bool inUse = i == 0 || i == kChannels - 1;
            QCOMPARE(p.useLabel(i)->text(), hidden  ? QString("hidden")
                                            : inUse ? QString("\u25CF in use")
                                                    : QString());
            QCOMPARE(p.ratePop(i)->isEnabled(), !hidden);
        }
        QVERIFY(!p.status()->text().startsWith("Tavrin driver not"));
    }

    // A driver some of whose calls miss their bound, every refresh and meter read alike, never
    // shows a visible channel hidden, a channel in use idle, a strip disabled or the driver gone:
    // a call that got no answer is not an answer. Names, checkboxes, faders and mutes stay too.
    void aDriverMissingCallsNowAndThenShowsEveryChannelAsItIs() {
        PanelHarness h;
        auto mode = MissingCalls::Mode::kAnswering;
        h.wrapCalls = [&mode](std::unique_ptr<hal::PropertyCalls> calls) {
            return std::make_unique<MissingCalls>(std::move(calls), mode);
        };
        const std::set<int> inUse{0, 8, 15};
        const std::set<int> hidden{7};
        for (const int i : inUse) {
            QVERIFY(h.ctl({"use", std::to_string(i + 1), "on"}));
        }
        QVERIFY(h.ctl({"set", "plugin", "mxon", "[1,1,1,1,1,1,1,0,1,1,1,1,1,1,1,1]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"one", "two"})}));
        QVERIFY(
            h.ctl({"set", "plugin", "mxgn", "[-6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -6]"}));
        QVERIFY(
            h.ctl({"set", "plugin", "mxmu", "[1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]"}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t gainWrites = h.writesOf("mxgn").size();
        const std::size_t muteWrites = h.writesOf("mxmu").size();

        mode = MissingCalls::Mode::kMisses;
        for (int tick = 0; tick < 12; ++tick) {
            h.advance(std::chrono::seconds(2));  // past the hold after a touch: gains reload
            h.app->tickSlow();
            h.app->tickFast();
            for (int i = 0; i < kChannels; ++i) {
                const std::string at =
                    "tick " + std::to_string(tick) + ", channel " + std::to_string(i + 1);
                QVERIFY2(stripEnabled(p, i), at.c_str());
                QVERIFY2(p.useLabel(i)->text() == stateText(i, hidden, inUse), at.c_str());
                QVERIFY2(p.ratePop(i)->isEnabled() == !hidden.contains(i), at.c_str());
                QVERIFY2(p.shown(i)->isChecked() == !hidden.contains(i), at.c_str());
            }
            QCOMPARE(p.nameField(0)->text(), QString("one"));
            QCOMPARE(p.dbLabel(0)->text(), QString("-6.0"));
            QCOMPARE(p.dbLabel(15)->text(), QString("-6.0"));
            QVERIFY(p.muteBtn(0)->isChecked());
            QVERIFY(p.muteBtn(15)->isChecked());
            QVERIFY(!p.status()->text().startsWith("Tavrin driver not"));
        }
        QCOMPARE(h.writesOf("mxgn").size(), gainWrites);
        QCOMPARE(h.writesOf("mxmu").size(), muteWrites);
    }

    // The driver is gone when its calls have gone unanswered for longer than one missed
    // presence check: the first silent refresh leaves every strip as it was, the second says the
    // driver is missing. A driver that answers again is found at the next refresh.
    void aDriverSilentForTwoRefreshesIsGone() {
        PanelHarness h;
        auto mode = MissingCalls::Mode::kAnswering;
        h.wrapCalls = [&mode](std::unique_ptr<hal::PropertyCalls> calls) {
            return std::make_unique<MissingCalls>(std::move(calls), mode);
        };
        QVERIFY(h.ctl({"use", "16", "on"}));
        h.launch();
        auto& p = *h.probe;

        mode = MissingCalls::Mode::kSilent;
        h.app->tickSlow();
        QVERIFY(stripEnabled(p, 0));
        QVERIFY(stripEnabled(p, 15));
        QCOMPARE(p.useLabel(15)->text(), QString("\u25CF in use"));
        QCOMPARE(p.status()->text(), QString());

        h.app->tickSlow();
        QCOMPARE(p.status()->text(),
                 QString("Tavrin driver not found. Start tavrin-driverd (or log in again)."));
        QVERIFY(stripDisabled(p, 0));
        QVERIFY(stripDisabled(p, 15));

        mode = MissingCalls::Mode::kAnswering;
        h.app->tickSlow();
        QCOMPARE(p.status()->text(), QString());
        QVERIFY(stripEnabled(p, 15));
    }

    // Both repeating timers keep their period to the millisecond: a coarse timer may fire up to
    // 5 % late on every tick.
    void bothTimersArePrecise_data() {
        QTest::addColumn<bool>("slowTimer");
        QTest::newRow("fast, 40 ms") << false;
        QTest::newRow("slow, 1 s") << true;
    }
    void bothTimersArePrecise() {
        QFETCH(bool, slowTimer);
        PanelHarness h;
        h.launch();
        const QTimer* timer = slowTimer ? h.probe->slow() : h.probe->fast();
        QCOMPARE(timer->interval(), slowTimer ? 1000 : 40);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    }

    void gainsWaitOneAndAHalfSecondsAfterATouch() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.fader(0)->setValue(p.fader(0)->maximum());  // as the user's drag does
        h.app->tickFast();                            // written; nothing pending now
        QVERIFY(!p.gainsDirty());
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-6]"}));

        h.advance(std::chrono::milliseconds(1400));
        h.app->tickSlow();
        QCOMPARE(p.fader(0)->doubleValue(), 1.0);
        h.advance(std::chrono::milliseconds(200));
        h.app->tickSlow();
        QCOMPARE(p.fader(0)->doubleValue(), 0.75);
        QCOMPARE(p.dbLabel(0)->text(), QString("-6.0"));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::RefreshTest)
#include "refresh_test.moc"
