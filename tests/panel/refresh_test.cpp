// Finding the driver, losing it and finding it again, and the once-a-second refresh.
#include <QSignalSpy>
#include <QTest>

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

}  // namespace

class RefreshTest : public QObject {
    Q_OBJECT

  private slots:
    void driverMissingAtStartThenInstalled_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Tavrin driver not found. Install it (or restart the Mac).";
        QTest::newRow("es") << true
                            << "No encuentro el driver Tavrin. Instálalo con "
                               "«instalar-Tavrin.command» (o reinicia el Mac).";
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
                 QString("Tavrin driver not found. Install it (or restart the Mac)."));
        QVERIFY(stripDisabled(p, 0));
        h.app->tickFast();  // absent: nothing moves
        QCOMPARE(p.meter(0)->level(), 0.82F);
        QCOMPARE(p.nameField(3)->text(), QString("typed before the loss"));

        QVERIFY(h.ctl({"driver", "install"}));
        h.app->tickSlow();
        QCOMPARE(p.status()->text(), QString());
        QVERIFY(stripEnabled(p, 0));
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

    void visibilityMissingOrShortCountsAsVisible() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxon", "[0]"}));
        h.launch();
        auto& p = *h.probe;
        QVERIFY(!p.shown(0)->isChecked());
        for (int i = 1; i < kChannels; ++i) {
            QVERIFY(p.shown(i)->isChecked());
        }
        QVERIFY(h.ctl({"answer", "mxon", "off"}));
        QVERIFY(h.ctl({"fail", "mxon", "get", "what"}));
        h.app->reload();
        QVERIFY(p.shown(0)->isChecked());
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
