// What assistive technology reads from one strip, in both languages.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>
#include <cmath>

#include "panel_harness.h"

namespace tavrin {

// Each test starts its own panel on a PanelHarness and asks Qt for a widget's accessible
// interface, so it reads what a screen reader would get. Widgets are indexed from 0, while the
// spoken names, the "use" command and channelState count channels from 1: p.fader(4) belongs to
// channel 5.
class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void aStripReadsAsChannelAndRole_data() {
        QTest::addColumn<bool>("spanish");
        // The names are matched by position with the rows table in the test itself. Its loop runs
        // over this list, so a name added here without a row there would read past the end of that
        // array.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("stateDescription");
        QTest::newRow("en") << false << QStringList{"Channel 3 visible", "Channel 3 name",
                                                    "Channel 3 level",   "Channel 3 volume",
                                                    "Channel 3 mute",    "Channel 3 sample rate"}
                            << "Channel 3 state";
        QTest::newRow("es") << true << QStringList{"Canal 3 visible",  "Canal 3 nombre",
                                                   "Canal 3 nivel",    "Canal 3 volumen",
                                                   "Canal 3 silencio", "Canal 3 frecuencia"}
                            << "Canal 3 estado";
    }
    void aStripReadsAsChannelAndRole() {
        QFETCH(bool, spanish);
        QFETCH(QStringList, names);
        QFETCH(QString, stateDescription);
        PanelHarness h;
        // The driver's values are put in place before launch so that the panel's first load finds
        // them. The third entry of each array is channel 3, widget index 2.
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[0, 0, -6]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxmu", "[0, 0, 1]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["", "", "Call"])"}));
        QVERIFY(h.ctl({"use", "3", "on"}));
        // A linear level of 0.5 is 20 * log10(0.5) = -6.0206 dBFS, the number the meter is checked
        // against further down.
        QVERIFY(h.ctl({"answer", "mxlv", "[0, 0, 0.5]"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        h.app->tickFast();
        auto& p = *h.probe;

        const struct {
            QWidget* widget;
            QAccessible::Role role;
            QString value;
        } rows[] = {
            {p.shown(2), QAccessible::CheckBox, {}},
            {p.nameField(2), QAccessible::EditableText, "Call"},
            {p.meter(2), QAccessible::ProgressBar, "-6.0 dBFS"},
            {p.fader(2), QAccessible::Slider, "-6.0 dB"},
            // A toggle: Qt presents a two-state button as a check box, with its state.
            {p.muteBtn(2), QAccessible::CheckBox, {}},
            {p.ratePop(2), QAccessible::ComboBox, "48 kHz"},
        };
        for (int row = 0; row < names.size(); ++row) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(rows[row].widget);
            QVERIFY(a != nullptr);
            QCOMPARE(a->text(QAccessible::Description), names[row]);
            // On Linux a pop-up's name is its current item; the description names it.
            if (rows[row].role != QAccessible::ComboBox) {
                QCOMPARE(a->text(QAccessible::Name), names[row]);
            }
            QCOMPARE(a->role(), rows[row].role);
            // A value written as {} is a null string and means "not compared"; the check boxes
            // tell their condition through state() instead.
            if (!rows[row].value.isNull()) {
                QCOMPARE(a->text(QAccessible::Value), rows[row].value);
            }
        }

        QAccessibleInterface* mute = QAccessible::queryAccessibleInterface(p.muteBtn(2));
        QVERIFY(mute->state().checkable);
        QVERIFY(mute->state().checked);
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(p.meter(2));
        QVERIFY(meter->state().readOnly);
        // The spoken text is rounded to "-6.0 dBFS", but the numeric value keeps its decimals,
        // hence the comparison with -6.0206 within a tolerance.
        QVERIFY(std::abs(meter->valueInterface()->currentValue().toDouble() + 6.0206) < 1e-3);

        QAccessibleInterface* state = QAccessible::queryAccessibleInterface(p.useLabel(2));
        QCOMPARE(state->text(QAccessible::Description), stateDescription);
        QCOMPARE(state->text(QAccessible::Name), p.useLabel(2)->text());
        // Without this, an empty label would pass the comparison above, both sides being empty.
        QVERIFY(!state->text(QAccessible::Name).isEmpty());
    }

    void silenceReadsAsMinusInfinity() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-100]"}));
        h.launch();
        QCOMPARE(QAccessible::queryAccessibleInterface(h.probe->fader(0))->text(QAccessible::Value),
                 QString("-\u221E dB"));
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(h.probe->meter(0));
        QCOMPARE(meter->text(QAccessible::Value), QString("-\u221E"));
        // The meter's numbers keep to its scale: silence is its bottom.
        QCOMPARE(meter->valueInterface()->currentValue().toDouble(), -60.0);
        QCOMPARE(meter->valueInterface()->minimumValue().toDouble(), -60.0);
    }

    void settingTheValueIsAUserMove() {
        PanelHarness h;
        h.launch();
        QAccessibleInterface* fader = QAccessible::queryAccessibleInterface(h.probe->fader(4));
        // A value that is not finite is refused outright: the read-out stays at 0 dB and no write
        // becomes pending. Compare the finite 30.0 below, which is accepted and held at the top of
        // the fader.
        for (const double refused : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            fader->valueInterface()->setCurrentValue(refused);
            QCOMPARE(h.probe->dbLabel(4)->text(), QString("+0.0"));
            QVERIFY(!h.probe->gainsDirty());
        }
        fader->valueInterface()->setCurrentValue(-12.0);
        QCOMPARE(h.probe->dbLabel(4)->text(), QString("-12.0"));
        // Setting the value only marks the gains as changed; the fast tick sends them, so the
        // driver's state is read after it.
        h.app->tickFast();
        QCOMPARE(h.channelState(5)["gain"].get<double>(), -12.0);
        fader->valueInterface()->setCurrentValue(30.0);
        QCOMPARE(h.probe->dbLabel(4)->text(), QString("+12.0"));
    }

    // Toggling a two-state button through assistive technology is the click the panel acts on.
    void aToggleIsAClick_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QString>("said");
        // The first and last channels are used so that an index off by one shows. A false in the
        // mute column selects the visibility button instead.
        QTest::newRow("mute 1") << 1 << true << "Channel 1 muted.";
        QTest::newRow("mute 16") << 16 << true << "Channel 16 muted.";
        QTest::newRow("hide 1")
            << 1 << false << "Channel 1 hidden: it no longer shows up in apps or video calls.";
        QTest::newRow("hide 16") << 16 << false
                                 << "Channel 16 hidden: it no longer shows up in apps or video "
                                    "calls.";
    }
    void aToggleIsAClick() {
        QFETCH(int, channel);
        QFETCH(bool, mute);
        QFETCH(QString, said);
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        QWidget* button = mute ? static_cast<QWidget*>(p.muteBtn(channel - 1))
                               : static_cast<QWidget*>(p.shown(channel - 1));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        // No tick follows: the driver's state and the message must both be right as soon as the
        // action returns.
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

        const auto state = h.channelState(channel);
        // One flag picks the key and is also the expected value. Muting must leave "mute" true;
        // hiding must leave "visible" false, and the button's checked state follows the same
        // value.
        QCOMPARE(state[mute ? "mute" : "visible"].get<bool>(), mute);
        QCOMPARE(a->state().checked, mute);
        QCOMPARE(p.status()->text(), said);
        QCOMPARE(p.said(), said);
    }
};

}  // namespace tavrin

// The class with Q_OBJECT is defined in this .cpp, so its moc code is included below, after the
// class; without it the program would not link.
QTEST_MAIN(tavrin::AccessibilityTest)
#include "accessibility_test.moc"
