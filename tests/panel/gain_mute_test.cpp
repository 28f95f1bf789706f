// Faders, read-outs and mutes against the driver: loading, writing, holding back, failing.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <map>

#include "panel/fader_law.h"
#include "panel_harness.h"

namespace tavrin {
namespace {

// Expected colours, compared exactly. The boost colour goes with the read-out as shown: 0.06 dB
// reads "+0.1" in kBoost, while 0.04 dB reads "+0.0" and stays kNormal.
const QColor kNormal(241, 234, 216);
const QColor kBoost(255, 209, 102);
const QColor kMuteRed(255, 77, 94);

QColor readoutColour(const MxAppProbe& p, int i) {
    return p.dbLabel(i)->palette().color(QPalette::WindowText);
}

// The fader position a user's drag leaves for a gain, at the slider's own resolution.
int stepsFor(const MxFader& fader, double db) {
    // The scale is linear from -60 to +12 dB, 72 dB in all: -6 dB is 54 / 72 = 0.75 of the
    // maximum. Rounding to a whole step means a gain that lies between two steps comes out
    // slightly different, so exact comparisons below use gains that lie on one.
    return static_cast<int>(std::lround((db + 60.0) / 72.0 * fader.maximum()));
}

}  // namespace

// The tests arrange the driver through ctl, launch the panel, act on its widgets and look at what
// reached the driver. "set" changes what the driver holds and is itself logged, so it counts in
// writesOf; "answer" replaces what a read returns and "fail" makes a call fail, neither adding to
// that log. A fader move stays pending until tickFast, while a mute click writes at once.
class GainMuteTest : public QObject {
    Q_OBJECT

  private slots:
    void loadsDriverGainsByTheFaderLaw() {
        PanelHarness h;
        // Given with "answer" rather than "set", so the log of writes is still empty after the
        // launch and the checks at the end can demand that it is.
        QVERIFY(h.ctl(
            {"answer", "mxgn",
             R"([-6.0, 20.0, -60.0, -100.0, -59.95, 0.04, 0.06, {"f32": "nan"}, "loud", {"f32": "inf"}])"}));
        QVERIFY(h.ctl({"answer", "mxmu", R"([1, 0, {"f64": 2.0}, "yes"])"}));
        h.launch();
        auto& p = *h.probe;
        // The positions of channels 5 to 7 are computed from float literals because the gains pass
        // through float. From the double -59.95 the position would differ by more than QCOMPARE
        // allows.
        const struct {
            int channel;
            double position;
            const char* readout;
            QColor colour;
        } rows[] = {
            {0, 0.75, "-6.0", kNormal},
            {1, 1.0, "+12.0", kBoost},
            {2, 0.0, "-\u221E", kNormal},
            {3, 0.0, "-\u221E", kNormal},
            {4, (-59.95F + 60.0) / 72.0, "-\u221E", kNormal},
            {5, (0.04F + 60.0) / 72.0, "+0.0", kNormal},
            {6, (0.06F + 60.0) / 72.0, "+0.1", kBoost},
            {7, panel::kUnityPosition, "+0.0", kNormal},   // NaN: as if missing
            {8, panel::kUnityPosition, "+0.0", kNormal},   // not a number
            {9, 1.0, "+12.0", kBoost},                     // infinite: beyond the top
            {10, panel::kUnityPosition, "+0.0", kNormal},  // past the end of a short array
        };
        for (const auto& row : rows) {
            // Compared with the law's own position and not with stepsFor: a loaded gain may lie
            // between two slider steps and must not be rounded to one.
            QCOMPARE(p.fader(row.channel)->doubleValue(), row.position);
            QCOMPARE(p.dbLabel(row.channel)->text(), QString::fromUtf8(row.readout));
            QCOMPARE(readoutColour(p, row.channel), row.colour);
        }
        QVERIFY(p.muteBtn(0)->isChecked());
        QVERIFY(!p.muteBtn(1)->isChecked());
        // The driver gave 2.0 here: a number other than 1 still counts as muted, whereas the text
        // "yes" in the next entry does not.
        QVERIFY(p.muteBtn(2)->isChecked());
        QVERIFY(!p.muteBtn(3)->isChecked());
        QCOMPARE(p.muteBtn(0)->palette().color(QPalette::ButtonText), kMuteRed);
        // Loading is not a user action: nothing went back to the driver.
        QVERIFY(h.writesOf("mxgn").empty());
        QVERIFY(h.writesOf("mxmu").empty());
    }

    // Any gain beyond the fader's range, infinite or too large for a float included, shows at
    // that end of the fader; the next write of the gains, for another channel, gives each back as
    // the driver reported it, an infinite one (which no driver holds) as the fader's end. Only
    // NaN (like a missing entry) counts as 0 dB, and is nobody's value: nothing is written while
    // it stays so.
    void gainsBeyondTheRangeShowAtItsEndsAndGoBackAsTheyWere() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxgn",
                       R"([{"f32": "-inf"}, {"f64": "inf"}, {"f64": 1e300}, {"f64": -1e300},
                           -61, 12.5, {"f64": "nan"}, 0, 0, 0, 0, 0, 0, 0, 0, {"f32": "-inf"}])"}));
        h.launch();
        auto& p = *h.probe;
        // The last column is what goes back to the driver. -61 sits at the bottom and reads as
        // silence, yet is written as -61 and not -100; 12.5 likewise stays 12.5. For channel 7 it
        // is the 0 of the second answer, given once the NaN is gone.
        const struct {
            int channel;
            double position;
            const char* readout;
            double written;
        } rows[] = {
            {0, 0.0, "-\u221E", -100.0},
            {1, 1.0, "+12.0", 12.0},
            {2, 1.0, "+12.0", 12.0},
            {3, 0.0, "-\u221E", -100.0},
            {4, 0.0, "-\u221E", -61.0},
            {5, 1.0, "+12.0", 12.5},
            {6, panel::kUnityPosition, "+0.0", 0.0},
            {15, 0.0, "-\u221E", -100.0},
        };
        for (const auto& row : rows) {
            QCOMPARE(p.fader(row.channel)->doubleValue(), row.position);
            QCOMPARE(p.dbLabel(row.channel)->text(), QString::fromUtf8(row.readout));
        }

        // Another channel's fader moves while channel 7 has no value: nothing goes out.
        p.fader(8)->setValue(stepsFor(*p.fader(8), -6.0));
        h.app->tickFast();
        QVERIFY(h.writesOf("mxgn").empty());
        // Once channel 7 has one, all 16 go out.
        QVERIFY(h.ctl({"answer", "mxgn",
                       R"([{"f32": "-inf"}, {"f64": "inf"}, {"f64": 1e300}, {"f64": -1e300},
                           -61, 12.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"f32": "-inf"}])"}));
        // One step lower than the first move, so that the slider's value really changes; setting
        // the value it already has would signal no move and leave nothing to write.
        p.fader(8)->setValue(stepsFor(*p.fader(8), -6.0) - 1);
        h.app->tickFast();
        const auto writes = h.writesOf("mxgn");
        QCOMPARE(writes.size(), std::size_t{1});
        for (const auto& row : rows) {
            QCOMPARE(writes[0]["value"][row.channel].get<double>(), row.written);
        }
        // One step below -6 dB is no round number, so the expected gain is taken from the fader's
        // position by the same law.
        QCOMPARE(writes[0]["value"][8].get<float>(),
                 panel::gainForPosition(p.fader(8)->doubleValue()));
    }

    // A gain the fader cannot show, set from the desktop, survives a move of another fader to
    // the bit: -78.07 dB and -99.5 dB show "-∞" but are not silence, and -7.863 dB lies between
    // two fader positions. Channels 1 and 16 alike.
    void aGainTheFaderCannotShowIsWrittenBackAsItWas() {
        PanelHarness h;
        // Kept as float from start to end. -78.07 has no exact binary form, so comparing the
        // written value with a double literal would fail even when the gain came back untouched.
        std::vector<float> gains(16, -6.0F);
        gains[0] = -78.07F;
        gains[5] = -7.863F;
        gains[15] = -99.5F;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", nlohmann::json(gains).dump()}));
        h.launch();
        auto& p = *h.probe;
        QCOMPARE(p.dbLabel(0)->text(), QString::fromUtf8("-\u221E"));
        QCOMPARE(p.dbLabel(15)->text(), QString::fromUtf8("-\u221E"));
        // The "set" above is in the log already. Counting from here shows that the panel adds
        // exactly one write.
        const std::size_t setup = h.writesOf("mxgn").size();

        p.fader(8)->setValue(stepsFor(*p.fader(8), -12.0));
        h.app->tickFast();
        const auto writes = h.writesOf("mxgn");
        QCOMPARE(writes.size(), setup + 1);
        for (const int c : {0, 5, 15}) {
            QCOMPARE(writes.back()["value"][c].get<float>(), gains[static_cast<std::size_t>(c)]);
            // The driver's own state is checked as well as the write, so the gain is followed to
            // where it ends up.
            QCOMPARE(h.channelState(c + 1).at("gain").get<float>(),
                     gains[static_cast<std::size_t>(c)]);
        }
    }

    void unreadableGainsAndMutesLoadAsUnityAndSounding() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-6]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxmu", "[1]"}));
        // The driver really holds -6 dB and a mute, so the 0 dB and the unmuted button seen below
        // can come only from the failed reads.
        QVERIFY(h.ctl({"fail", "mxgn", "get", "who?"}));
        QVERIFY(h.ctl({"fail", "mxmu", "get", "who?"}));
        h.launch();
        QCOMPARE(h.probe->fader(0)->doubleValue(), panel::kUnityPosition);
        QCOMPARE(h.probe->dbLabel(0)->text(), QString("+0.0"));
        QVERIFY(!h.probe->muteBtn(0)->isChecked());
    }

    // A read that gave a channel no value (it failed, or was short, or its entry was not a
    // number) shows 0 dB and unmuted, which is not the driver's value: a fader move or a mute
    // click writes the user's channel and, for the others, what a second read gives, or nothing
    // while they stay without a value. The driver's gains (-6 dB) and mutes (on) survive.
    void aReadWithoutAValueIsNeverWrittenBack_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("touched");
        QTest::addColumn<bool>("readableAgain");
        // Two properties, three ways to lose a value, two channels and two outcomes of the second
        // read make 24 rows. Channels 1 and 16 are the ends of the array, where an index off by
        // one shows.
        for (const char* property : {"mxgn", "mxmu"}) {
            for (const char* how : {"failed", "short", "not a number"}) {
                for (const int touched : {0, 15}) {
                    for (const bool again : {true, false}) {
                        QTest::addRow("%s %s, channel %d, %s", property, how, touched + 1,
                                      again ? "read again" : "still without")
                            << QString(property) << QString(how) << touched << again;
                    }
                }
            }
        }
    }
    void aReadWithoutAValueIsNeverWrittenBack() {
        QFETCH(QString, property);
        QFETCH(QString, how);
        QFETCH(int, touched);
        QFETCH(bool, readableAgain);
        const bool gains = property == "mxgn";
        // The channel at the opposite end stands for those the user did not touch.
        const int other = touched == 0 ? 15 : 0;
        const std::string selector = property.toStdString();
        PanelHarness h;
        // What the driver holds stays at -6 dB and muted throughout the setup; the commands below
        // spoil only what a read returns. The end of the test can therefore tell whether a default
        // was written over it.
        QVERIFY(h.ctl({"set", "plugin", "mxgn", nlohmann::json(std::vector(16, -6.0)).dump()}));
        QVERIFY(h.ctl({"set", "plugin", "mxmu", nlohmann::json(std::vector(16, 1)).dump()}));
        if (how == "failed") {
            QVERIFY(h.ctl({"fail", selector, "get", "what"}));
        } else if (how == "short") {
            QVERIFY(h.ctl({"answer", selector, "[]"}));
        } else {
            auto entries =
                gains ? nlohmann::json(std::vector(16, -6.0)) : nlohmann::json(std::vector(16, 1));
            // Here the other fourteen entries remain readable, so two channels without a value
            // must be enough to hold the write back.
            entries[static_cast<std::size_t>(touched)] = "loud";
            entries[static_cast<std::size_t>(other)] = "loud";
            QVERIFY(h.ctl({"answer", selector, entries.dump()}));
        }
        h.launch();
        auto& p = *h.probe;
        // The contract's defaults, shown.
        QCOMPARE(p.dbLabel(other)->text(), QString(gains ? "+0.0" : "-6.0"));
        // The property that was not spoiled loads normally. With the gains spoiled the mutes still
        // load as on; with the mutes spoiled the button shows off. Both cases equal the gains
        // flag.
        QCOMPARE(p.muteBtn(other)->isChecked(), gains);
        const std::size_t before = h.writesOf(selector).size();
        if (readableAgain) {
            // Undoes whichever command spoiled the read, so the next one gives the driver's real
            // values again.
            QVERIFY(h.ctl({how == "failed" ? "fail" : "answer", selector, "off"}));
        }

        if (gains) {
            p.fader(touched)->setValue(stepsFor(*p.fader(touched), -12.0));
            // Gains wait for the tick; the mute click in the other branch needs none.
            h.app->tickFast();
        } else {
            // The button shows unmuted although the driver has the channel muted, so this click
            // asks for the state the driver is already in. A correct write is then sixteen ones,
            // and a default leaking in would show as a 0.
            QVERIFY(!p.muteBtn(touched)->isChecked());
            QTest::mouseClick(p.muteBtn(touched), Qt::LeftButton);  // mutes
        }

        const auto writes = h.writesOf(selector);
        if (readableAgain) {
            QCOMPARE(writes.size(), before + 1);
            const auto& value = writes.back()["value"];
            QCOMPARE(value.size(), std::size_t{16});
            for (std::size_t c = 0; c < 16; ++c) {
                if (gains) {
                    // The channels left alone must carry the -6 dB of the second read, not the 0
                    // dB they had been showing.
                    QCOMPARE(value[c].get<double>(), static_cast<int>(c) == touched ? -12.0 : -6.0);
                } else {
                    QCOMPARE(value[c].get<int>(), 1);
                }
            }
            // The others now show what was read for them.
            QCOMPARE(p.dbLabel(other)->text(), QString("-6.0"));
            QVERIFY(p.muteBtn(other)->isChecked());
        } else {
            QCOMPARE(writes.size(), before);
            if (gains) {
                QCOMPARE(p.status()->text(),
                         QString("Couldn't change the volume (old driver? reinstall Tavrin)."));
            }
        }
        for (const int number : {touched + 1, other + 1}) {
            // True wherever the driver's gain must still be -6 dB. With channel 1 touched and
            // readable again, number 1 gives false and expects -12, number 16 gives true. If the
            // read stays without a value, it is true for both.
            const bool untouchedOrUnwritten = number == other + 1 || !readableAgain;
            QCOMPARE(h.channelState(number).at("gain").get<double>(),
                     gains && !untouchedOrUnwritten ? -12.0 : -6.0);
            QCOMPARE(h.channelState(number).at("mute").get<bool>(), true);
        }
        // This holds for the rows without a write too: a change that could not be sent is dropped
        // and does not stay pending.
        QVERIFY(!p.gainsDirty());
        QVERIFY(!p.mutesDirty());
    }

    void dragWritesAllSixteenGainsAtTheNextTickOnly() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.fader(2)->setValue(stepsFor(*p.fader(2), -12.0));
        // A second move before the tick replaces the first, so -12 dB never reaches the driver.
        p.fader(2)->setValue(stepsFor(*p.fader(2), -6.0));
        QCOMPARE(p.dbLabel(2)->text(), QString("-6.0"));
        QVERIFY(p.gainsDirty());
        QVERIFY(h.writesOf("mxgn").empty());

        h.app->tickFast();
        const auto writes = h.writesOf("mxgn");
        QCOMPARE(writes.size(), std::size_t{1});
        const auto& gains = writes[0]["value"];
        QCOMPARE(gains.size(), std::size_t{16});
        QCOMPARE(gains[2].get<double>(), -6.0);
        QCOMPARE(gains[0].get<double>(), 0.0);
        QVERIFY(!p.gainsDirty());
        // With nothing pending, a tick writes nothing.
        h.app->tickFast();
        QCOMPARE(h.writesOf("mxgn").size(), std::size_t{1});
    }

    void everyChannelsFaderAndMuteGoToItsOwnEntry() {
        // A different gain per channel, half of them muted, so an entry left out or taken from
        // another channel shows. Whole decibels lie on the fader's steps, so they are written
        // exactly; the bottom of the fader is written as silence.
        const struct {
            int channel;
            double db;
            float written;
            bool muted;
        } rows[] = {
            {1, -1.0, -1.0F, true},     {2, -2.0, -2.0F, false},    {3, -3.0, -3.0F, true},
            {4, -60.0, -100.0F, false}, {5, -5.0, -5.0F, true},     {6, -6.0, -6.0F, false},
            {7, -7.0, -7.0F, true},     {8, -8.0, -8.0F, false},    {9, 9.0, 9.0F, true},
            {10, 10.0, 10.0F, false},   {11, 11.0, 11.0F, true},    {12, -12.0, -12.0F, false},
            {13, -13.0, -13.0F, true},  {14, -14.0, -14.0F, false}, {15, -15.0, -15.0F, true},
            {16, 12.0, 12.0F, true},
        };
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        // The mutes come before the gains on purpose: a mute click also sends pending gains, so
        // clicking after the faders had moved would put a gain write before the tick and leave the
        // tick with nothing to send.
        for (const auto& row : rows) {
            if (row.muted) {
                QTest::mouseClick(p.muteBtn(row.channel - 1), Qt::LeftButton);
            }
        }
        for (const auto& row : rows) {
            MxFader* fader = p.fader(row.channel - 1);
            fader->setValue(stepsFor(*fader, row.db));
        }
        h.app->tickFast();
        const auto gainWrites = h.writesOf("mxgn");
        const auto muteWrites = h.writesOf("mxmu");
        QCOMPARE(gainWrites.size(), std::size_t{1});
        QVERIFY(!muteWrites.empty());
        const auto& gains = gainWrites.back()["value"];
        // Nine channels are muted, one click after another, and each click writes all sixteen
        // entries. Only the last write has all nine.
        const auto& mutes = muteWrites.back()["value"];
        QCOMPARE(gains.size(), std::size_t{16});
        QCOMPARE(mutes.size(), std::size_t{16});
        for (const auto& row : rows) {
            const auto entry = static_cast<std::size_t>(row.channel - 1);
            QCOMPARE(gains[entry].get<float>(), row.written);
            QCOMPARE(mutes[entry].get<int>(), row.muted ? 1 : 0);
        }
    }

    void detentAroundZeroDecibels_data() {
        QTest::addColumn<double>("db");
        QTest::addColumn<QString>("readout");
        QTest::addColumn<bool>("snaps");
        // The detent takes in what lies nearer than 0.6 dB on either side and leaves 0.6 itself
        // alone, so a fader can rest at +0.6 or -0.6.
        QTest::newRow("+0.59") << 0.59 << "+0.0" << true;
        QTest::newRow("-0.59") << -0.59 << "+0.0" << true;
        QTest::newRow("+0.6") << 0.6 << "+0.6" << false;
        QTest::newRow("-0.6") << -0.6 << "-0.6" << false;
    }
    void detentAroundZeroDecibels() {
        QFETCH(double, db);
        QFETCH(QString, readout);
        QFETCH(bool, snaps);
        PanelHarness h;
        h.launch();
        MxFader* fader = h.probe->fader(0);
        fader->setValue(stepsFor(*fader, db));
        QCOMPARE(h.probe->dbLabel(0)->text(), readout);
        // Exact equality is meant: a snap puts the fader on the unity position itself, not merely
        // close enough to read "+0.0".
        QCOMPARE(fader->doubleValue() == panel::kUnityPosition, snaps);
    }

    // Arrow keys and the wheel step 1 dB, a page 6 dB; Home is the silent bottom and End the
    // top. The detent acts on where a step lands: a step from 0 dB leaves it, a step landing
    // within 0.6 dB of it settles there. Each step is a user move: read-out, pending write,
    // lastTouch.
    void keyboardAndWheelStepsAUserCanHear_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("fromDb");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("readout");
        QTest::addColumn<double>("written");
        // Two rows end where the plain sum does not. From -0.7 dB one step gives +0.3, which is
        // inside the detent and settles at 0; from 11.5 dB it gives 12.5, which stops at the top,
        // 12.
        const struct {
            double from;
            const char* input;
            const char* readout;
            double written;
        } rows[] = {
            {0.0, "Right", "+1.0", 1.0},        {0.0, "Up", "+1.0", 1.0},
            {0.0, "Left", "-1.0", -1.0},        {0.0, "Down", "-1.0", -1.0},
            {0.0, "PageUp", "+6.0", 6.0},       {0.0, "PageDown", "-6.0", -6.0},
            {-20.0, "Home", "-\u221E", -100.0}, {-20.0, "End", "+12.0", 12.0},
            {0.0, "wheel up", "+1.0", 1.0},     {0.0, "wheel down", "-1.0", -1.0},
            {-6.0, "wheel up", "-5.0", -5.0},   {0.0, "two half notches up", "+1.0", 1.0},
            {-0.7, "Right", "+0.0", 0.0},       {11.5, "Right", "+12.0", 12.0},
        };
        for (const int channel : {0, 15}) {
            for (const auto& row : rows) {
                QTest::addRow("channel %d, %s from %+.1f dB", channel + 1, row.input, row.from)
                    << channel << row.from << QString(row.input) << QString::fromUtf8(row.readout)
                    << row.written;
            }
        }
    }
    void keyboardAndWheelStepsAUserCanHear() {
        QFETCH(int, channel);
        QFETCH(double, fromDb);
        QFETCH(QString, input);
        QFETCH(QString, readout);
        QFETCH(double, written);
        std::vector<double> gains(16, 0.0);
        // The starting gain comes from the driver and not from moving the fader, so the panel
        // begins with no pending write and no last touch. The two checks after the launch rely on
        // that.
        gains[static_cast<std::size_t>(channel)] = fromDb;
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", nlohmann::json(gains).dump()}));
        h.launch();
        auto& p = *h.probe;
        MxFader* fader = p.fader(channel);
        QVERIFY(!p.gainsDirty());
        QVERIFY(!p.lastTouch().has_value());

        const std::map<QString, Qt::Key> keys{
            {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},   {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
            {"Home", Qt::Key_Home},   {"End", Qt::Key_End}};
        // Wheel angles are in eighths of a degree and a usual notch is 15 degrees, hence 120 for
        // one notch and 60 for half. sendEvent delivers at once, so the read-out can be checked
        // straight after the call.
        const auto wheel = [fader](int angle) {
            const QPointF at = fader->rect().center();
            QWheelEvent event(at, fader->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(fader, &event);
        };
        if (keys.contains(input)) {
            QTest::keyClick(fader, keys.at(input));
        } else if (input == "wheel up") {
            wheel(120);
        } else if (input == "wheel down") {
            wheel(-120);
        } else {
            // This branch takes whatever input is neither a key nor a single notch, which in the
            // table is the two half notches. The fader has to add them up: the first changes
            // nothing, the second completes 120 and makes one step.
            wheel(60);
            QCOMPARE(p.dbLabel(channel)->text(), QString("+0.0"));  // half a notch: no step yet
            wheel(60);
        }

        QCOMPARE(p.dbLabel(channel)->text(), readout);
        QVERIFY(p.gainsDirty());
        QVERIFY(p.lastTouch().has_value());
        h.app->tickFast();
        const auto writes = h.writesOf("mxgn");
        QCOMPARE(writes.size(), std::size_t{2});  // the test's own, then the panel's
        QCOMPARE(writes[1]["value"][static_cast<std::size_t>(channel)].get<double>(), written);
        // The read-out alone would not prove the bottom, since -59.95 dB reads as silence too; the
        // position must be exactly 0.
        if (written == -100.0) {
            QCOMPARE(fader->doubleValue(), 0.0);
        }
    }

    void doubleAndTripleClickResetToZeroDecibels_data() {
        QTest::addColumn<int>("clicks");
        QTest::newRow("double") << 2;
        QTest::newRow("triple") << 3;
    }
    void doubleAndTripleClickResetToZeroDecibels() {
        QFETCH(int, clicks);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[0, 0, -30]"}));
        h.launch();
        MxFader* fader = h.probe->fader(2);
        QCOMPARE(h.probe->dbLabel(2)->text(), QString("-30.0"));
        const QPoint knob = fader->rect().center();
        // The centre is half way along the fader, about -24 dB, so a click that pulled the knob
        // there would show up against the expected 0 dB.
        QTest::mouseDClick(fader, Qt::LeftButton, {}, knob);
        if (clicks == 3) {
            // The third click arrives after the reset and must leave the fader at 0 dB.
            QTest::mouseClick(fader, Qt::LeftButton, {}, knob);
        }
        QCOMPARE(fader->doubleValue(), panel::kUnityPosition);
        QCOMPARE(h.probe->dbLabel(2)->text(), QString("+0.0"));
        QVERIFY(h.probe->gainsDirty());
        h.app->tickFast();
        const auto writes = h.writesOf("mxgn");
        QVERIFY(!writes.empty());
        QCOMPARE(writes.back()["value"][2].get<double>(), 0.0);
    }

    void muteWritesAtOnceAndSaysSo_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("muted");
        QTest::addColumn<QString>("unmuted");
        QTest::newRow("en") << false << "Channel 3 muted."
                            << "Channel 3 unmuted.";
        QTest::newRow("es") << true << "Canal 3 en silencio."
                            << "Canal 3 con sonido.";
    }
    void muteWritesAtOnceAndSaysSo() {
        QFETCH(bool, spanish);
        QFETCH(QString, muted);
        QFETCH(QString, unmuted);
        PanelHarness h;
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;

        QTest::mouseClick(p.muteBtn(2), Qt::LeftButton);
        QCOMPARE(p.status()->text(), muted);
        QCOMPARE(p.muteBtn(2)->palette().color(QPalette::ButtonText), kMuteRed);
        auto writes = h.writesOf("mxmu");
        // No tick has run since the click, so this write came from the click itself. It carries
        // all sixteen entries, the untouched ones as 0.
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(writes[0]["value"].size(), std::size_t{16});
        QCOMPARE(writes[0]["value"][2].get<int>(), 1);
        QCOMPARE(writes[0]["value"][0].get<int>(), 0);
        QVERIFY(h.channelState(3)["mute"].get<bool>());

        QTest::mouseClick(p.muteBtn(2), Qt::LeftButton);
        QCOMPARE(p.status()->text(), unmuted);
        QVERIFY(p.muteBtn(2)->palette().color(QPalette::ButtonText) != kMuteRed);
        // Fetched again because writes is a copy made before the second click.
        writes = h.writesOf("mxmu");
        QCOMPARE(writes.size(), std::size_t{2});
        QCOMPARE(writes[1]["value"][2].get<int>(), 0);
    }

    void faderAndMuteInOneTickWriteGainsFirst() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.fader(0)->setValue(stepsFor(*p.fader(0), -6.0));
        // The click finds a gain still pending and sends it ahead of its own write. No tick is
        // involved, and both pending flags are clear afterwards.
        QTest::mouseClick(p.muteBtn(1), Qt::LeftButton);
        const auto writes = h.driver.writes();
        QCOMPARE(writes.size(), std::size_t{2});
        QCOMPARE(writes[0]["selector"].get<std::string>(), std::string("mxgn"));
        QCOMPARE(writes[1]["selector"].get<std::string>(), std::string("mxmu"));
        QVERIFY(!p.gainsDirty());
        QVERIFY(!p.mutesDirty());
    }

    void refusedGainWriteIsReportedOnce_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false
                            << "Couldn't change the volume (old driver? reinstall Tavrin).";
        QTest::newRow("es") << true
                            << "No se pudo cambiar el volumen (¿driver antiguo? reinstala Tavrin).";
    }
    void refusedGainWriteIsReportedOnce() {
        QFETCH(bool, spanish);
        QFETCH(QString, message);
        PanelHarness h;
        QVERIFY(h.ctl({"fail", "mxgn", "set", "who?"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;
        p.fader(0)->setValue(stepsFor(*p.fader(0), -6.0));
        h.app->tickFast();
        QCOMPARE(p.status()->text(), message);
        // A refusal clears the pending flag, and that is what keeps the next tick from trying
        // again. The refused attempt is still logged, so the log holds one write.
        QVERIFY(!p.gainsDirty());
        h.app->tickFast();
        QCOMPARE(h.writesOf("mxgn").size(), std::size_t{1});  // not retried
    }

    void loadingWaitsWhileAWriteIsPending() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.fader(0)->setValue(stepsFor(*p.fader(0), -6.0));
        // The driver's gain changes while the user's move has not been sent yet. Loading it now
        // would throw that move away, so the reload must leave -6 dB on show and the tick must
        // then write it over the -20.
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-20]"}));
        h.app->reload();
        QCOMPARE(p.dbLabel(0)->text(), QString("-6.0"));
        h.app->tickFast();
        QCOMPARE(h.writesOf("mxgn").back()["value"][0].get<double>(), -6.0);
    }

    void pendingChangesWaitForAMissingDriver() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        p.fader(0)->setValue(stepsFor(*p.fader(0), -6.0));
        QVERIFY(h.ctl({"driver", "remove"}));
        h.app->tickSlow();  // lost before the next fast tick
        h.app->tickFast();
        // Unlike a refused write, a missing driver keeps the change pending: the fast tick had
        // nobody to send it to.
        QVERIFY(p.gainsDirty());
        QVERIFY(h.ctl({"driver", "install"}));
        // The slow tick notices both the loss and the return of the driver. It has to run before
        // the fast tick, which can deliver the gain only once the driver is known to be back.
        h.app->tickSlow();  // found again; the reload does not load over the pending change
        QCOMPARE(p.dbLabel(0)->text(), QString("-6.0"));
        h.app->tickFast();
        QCOMPARE(h.channelState(1)["gain"].get<double>(), -6.0);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::GainMuteTest)
#include "gain_mute_test.moc"
