// What assistive technology reads from one strip, in both languages.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>

#include "panel_harness.h"

namespace tavrin {

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void aStripReadsAsChannelAndRole_data() {
        QTest::addColumn<bool>("spanish");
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
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[0, 0, -6]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxmu", "[0, 0, 1]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["", "", "Call"])"}));
        QVERIFY(h.ctl({"use", "3", "on"}));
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
            if (!rows[row].value.isNull()) {
                QCOMPARE(a->text(QAccessible::Value), rows[row].value);
            }
        }

        QAccessibleInterface* mute = QAccessible::queryAccessibleInterface(p.muteBtn(2));
        QVERIFY(mute->state().checkable);
        QVERIFY(mute->state().checked);
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(p.meter(2));
        QVERIFY(meter->state().readOnly);
        QVERIFY(std::abs(meter->valueInterface()->currentValue().toDouble() + 6.0206) < 1e-3);

        QAccessibleInterface* state = QAccessible::queryAccessibleInterface(p.useLabel(2));
        QCOMPARE(state->text(QAccessible::Description), stateDescription);
        QCOMPARE(state->text(QAccessible::Name), p.useLabel(2)->text());
        QVERIFY(!state->text(QAccessible::Name).isEmpty());
    }

    void silenceReadsAsMinusInfinity() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[-100]"}));
        h.launch();
        QCOMPARE(QAccessible::queryAccessibleInterface(h.probe->fader(0))->text(QAccessible::Value),
                 QString("-\u221E dB"));
        QCOMPARE(QAccessible::queryAccessibleInterface(h.probe->meter(0))->text(QAccessible::Value),
                 QString("-\u221E dBFS"));
    }

    void settingTheValueIsAUserMove() {
        PanelHarness h;
        h.launch();
        QAccessibleInterface* fader = QAccessible::queryAccessibleInterface(h.probe->fader(4));
        fader->valueInterface()->setCurrentValue(-12.0);
        QCOMPARE(h.probe->dbLabel(4)->text(), QString("-12.0"));
        h.app->tickFast();
        QCOMPARE(h.channelState(5)["gain"].get<double>(), -12.0);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::AccessibilityTest)
#include "accessibility_test.moc"
