// The window as built: frames, texts in both languages, wiring, and the state before any refresh.
#include <QTest>

#include "panel/fader_law.h"
#include "panel_harness.h"

namespace tavrin {
namespace {

QLabel* labelWithText(QWidget* content, const QString& text) {
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void framesAsDrawn() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        QWidget* content = p.win()->centralWidget();
        QCOMPARE(content->size(), QSize(900, 732));
        QCOMPARE(p.win()->minimumSize(), p.win()->maximumSize());  // not resizable
        QCOMPARE(p.win()->windowTitle(), QString("Tavrin"));

        const struct {
            QWidget* widget;
            QRect frame;
        } rows[] = {
            {labelWithText(content, "Tavrin"), {92, 18, 400, 34}},
            {labelWithText(content,
                           "Korvane virtual audio channels: each one is a microphone and "
                           "a speaker at once."),
             {92, 54, 528, 18}},
            {labelWithText(content, "Visible"), {16, 96, 90, 16}},
            {labelWithText(content, "#"), {52, 96, 90, 16}},
            {labelWithText(content, "Name (as shown in video calls and the plugins)"),
             {84, 96, 240, 16}},
            {labelWithText(content, "Level"), {330, 96, 90, 16}},
            {labelWithText(content, "Volume"), {470, 96, 90, 16}},
            {labelWithText(content, "State"), {700, 96, 90, 16}},
            {labelWithText(content, "Sample rate"), {780, 96, 90, 16}},
            {p.shown(0), {26, 126, 22, 20}},
            {labelWithText(content, "1"), {52, 127, 26, 18}},
            {p.nameField(0), {84, 124, 230, 24}},
            {p.meter(0), {330, 130, 126, 12}},
            {p.fader(0), {470, 126, 130, 20}},
            {p.dbLabel(0), {606, 128, 46, 16}},
            {p.muteBtn(0), {654, 125, 34, 22}},
            {p.useLabel(0), {700, 128, 76, 16}},
            {p.ratePop(0), {780, 123, 100, 26}},
            {p.shown(15), {26, 636, 22, 20}},
            {labelWithText(content, "16"), {52, 637, 26, 18}},
            {p.nameField(15), {84, 634, 230, 24}},
            {p.ratePop(15), {780, 633, 100, 26}},
            {p.status(), {20, 706, 860, 18}},
        };
        for (const auto& row : rows) {
            QVERIFY(row.widget != nullptr);
            QCOMPARE(row.widget->parentWidget(), content);
            QCOMPARE(row.widget->geometry(), row.frame);
        }
        QVERIFY(p.win()->centralWidget()->findChild<QLabel*>() != nullptr);
    }

    void stripsBeforeTheFirstRefresh() {
        PanelHarness h;
        QVERIFY(h.ctl({"driver", "remove"}));
        h.launch();
        auto& p = *h.probe;
        for (int i = 0; i < driver::kChannels; ++i) {
            QCOMPARE(tagOf(p.shown(i)), i);
            QCOMPARE(tagOf(p.nameField(i)), i);
            QCOMPARE(tagOf(p.fader(i)), i);
            QCOMPARE(tagOf(p.muteBtn(i)), i);
            QCOMPARE(tagOf(p.ratePop(i)), i);
            QCOMPARE(p.nameField(i)->placeholderText(), QString("Tavrin %1").arg(i + 1));
            QCOMPARE(p.nameField(i)->text(), QString());
            QCOMPARE(p.fader(i)->doubleValue(), panel::kUnityPosition);
            QCOMPARE(p.dbLabel(i)->text(), QString("+0.0"));
            QCOMPARE(p.meter(i)->level(), 0.0F);
            QCOMPARE(p.useLabel(i)->text(), QString());
            QCOMPARE(p.ratePop(i)->currentIndex(), 0);
            QCOMPARE(p.muteBtn(i)->text(), QString("M"));
            QVERIFY(p.muteBtn(i)->isCheckable());
        }
        const QStringList items{"44,1 kHz", "48 kHz", "88,2 kHz", "96 kHz"};
        for (int item = 0; item < items.size(); ++item) {
            QCOMPARE(p.ratePop(0)->itemText(item), items[item]);
        }
    }

    void textsInBothLanguages_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("faderTip");
        QTest::addColumn<QString>("muteTip");
        QTest::newRow("en") << false
                            << QStringList{"Korvane virtual audio channels: each one is a "
                                           "microphone and a speaker at once.",
                                           "Name (as shown in video calls and the plugins)",
                                           "Level", "Volume", "State", "Sample rate",
                                           "Names are saved when you press Return or leave the "
                                           "field. Apps that were already open may need to be "
                                           "reopened to see a new name; in Ostrel and Quenby, "
                                           "close and reopen the plugin window."}
                            << "Volume of what comes out of this channel. Double-click: 0 dB."
                            << "Mute this channel";
        QTest::newRow("es") << true
                            << QStringList{"Canales de audio virtuales de Korvane: cada uno es "
                                           "micro y altavoz a la vez.",
                                           "Nombre (el que se ve en las videollamadas y en los "
                                           "plugins)",
                                           "Nivel", "Volumen", "Estado", "Frecuencia",
                                           "Los nombres se guardan al pulsar Intro o al salir del "
                                           "campo. Los programas que ya estaban abiertos pueden "
                                           "necesitar reabrirse para ver el nombre nuevo; en "
                                           "Ostrel y Quenby, cierra y abre la ventana del plugin."}
                            << "Volumen de lo que sale por este canal. Doble clic: 0 dB."
                            << "Silenciar este canal";
    }
    void textsInBothLanguages() {
        QFETCH(bool, spanish);
        QFETCH(QStringList, texts);
        QFETCH(QString, faderTip);
        QFETCH(QString, muteTip);
        PanelHarness h;
        h.launch(spanish ? Language::Spanish : Language::English);
        QWidget* content = h.probe->win()->centralWidget();
        for (const QString& text : texts) {
            QVERIFY2(labelWithText(content, text) != nullptr, qPrintable(text));
        }
        for (const char* same : {"Tavrin", "Visible", "#"}) {
            QVERIFY(labelWithText(content, same) != nullptr);
        }
        QCOMPARE(h.probe->fader(7)->toolTip(), faderTip);
        QCOMPARE(h.probe->muteBtn(7)->toolTip(), muteTip);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::WindowTest)
#include "window_test.moc"
