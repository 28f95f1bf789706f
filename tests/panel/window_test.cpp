// The window as built: frames, texts in both languages, wiring, and the state before any refresh.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "panel/fader_law.h"
#include "panel_harness.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

// Each test starts its own PanelHarness, sets or removes driver state through ctl() where it needs
// to, calls launch(), and then reads the widgets through h.probe. What goes to ctl() before
// launch() shapes the window's first state; what goes after it is followed by a tickSlow() before
// the widgets are read. The helpers here serve two kinds of check: labels are found by their exact
// text, and colours are measured on a grabbed image in which a widget's geometry() picks out its
// pixels. Tests with a `_data` partner run once per row, with a fresh harness each time.
QLabel* labelWithText(QWidget* content, const QString& text) {
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// The window's contents as the user sees them.
QImage screenOf(const MxAppProbe& p) {
    // The grab starts at the central widget's own corner, so the geometry() of a direct child
    // addresses its pixels with no offset, at a device pixel ratio of 1.
    return p.win()->centralWidget()->grab().toImage();
}

// The relative luminance of a colour, and the contrast ratio of two, as the accessibility
// guidelines define them.
double luminance(QRgb colour) {
    const auto linear = [](int component) {
        const double c = component / 255.0;
        // sRGB components are decoded to linear light before they are weighted. Components up to
        // 10 take the straight part (10/255 is 0.0392); from 11 on (0.0431) the power curve
        // applies.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance as the dividend makes the order of the arguments irrelevant and
    // the result at least 1. The 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every measurement below compares with this colour, so it has to be the one the window paints;
// otherwise outlineContrast() would take bare background for an outline. Its luminance is about
// 0.008, so a 3:1 outline needs about 3 * 0.058 - 0.05 = 0.124.
const QRgb kBackground = qRgb(20, 22, 28);

// The strongest contrast against the window's background of anything drawn in `frame`.
double strongestContrast(const QImage& screen, const QRect& frame) {
    // 1.0 is the contrast of a colour with itself, the lowest possible, so a frame in which
    // nothing is drawn yields exactly that.
    double strongest = 1.0;
    // QRect's bottom() and right() are the last row and column inside the frame, hence <= in both
    // loops: a frame at y 126 that is 20 high ends at row 145.
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            strongest = std::max(strongest, contrast(screen.pixel(x, y), kBackground));
        }
    }
    return strongest;
}

// The contrast of a control's outline against the background: along the middle row of its
// frame, from the left, the first two pixels that are not the background (an outline may fall
// between two pixels).
double outlineContrast(const QImage& screen, const QRect& frame) {
    const int y = frame.center().y();
    // Stops one short of the last column, so that the pixel at x + 1 read below still belongs to
    // the frame.
    for (int x = frame.left(); x < frame.right(); ++x) {
        // The small margin over 1.0 passes over pixels that differ from the background by a trace
        // only. Without it, such a pixel would be taken for the outline and the real one, further
        // in, never measured.
        if (contrast(screen.pixel(x, y), kBackground) > 1.05) {
            return std::max(contrast(screen.pixel(x, y), kBackground),
                            contrast(screen.pixel(x + 1, y), kBackground));
        }
    }
    // A control with nothing drawn along its middle row gets the lowest contrast, which fails the
    // 3:1 check instead of being skipped.
    return 1.0;
}

// The channel's five controls the driver's absence disables, as (role, widget).
std::vector<std::pair<QString, QWidget*>> controlsOf(const MxAppProbe& p, int i) {
    // The roles only name the control in a failure message; the tests treat all five widgets alike
    // through QWidget.
    return {{"visibility checkbox", p.shown(i)},
            {"name field", p.nameField(i)},
            {"fader", p.fader(i)},
            {"mute button", p.muteBtn(i)},
            {"rate pop-up", p.ratePop(i)}};
}

}  // namespace

// Qt Test runs the private slots as tests, except those ending in `_data`, which fill the table
// for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the slot at once, so
// checks that guard a pointer must come before its use.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Static labels are looked up by their English text, so this test also depends on launch()
    // without an argument choosing English. A changed text shows up here as a null widget, not as
    // a wrong frame.
    void framesAsDrawn() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        QWidget* content = p.win()->centralWidget();
        QCOMPARE(content->size(), QSize(900, 732));
        QCOMPARE(p.win()->minimumSize(), p.win()->maximumSize());  // not resizable
        QCOMPARE(p.win()->windowTitle(), QString("Tavrin"));

        // Only the first and last strips are listed, which pins the spacing between them: 34 px a
        // row, so the checkbox at y 126 in strip 0 is at 126 + 15 * 34 = 636 in strip 15. An error
        // in the step would add up fifteenfold at the far end.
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
            // labelWithText() returns null when no label has the text; stopping here keeps the
            // next two lines from dereferencing it.
            QVERIFY(row.widget != nullptr);
            // geometry() is relative to the parent, so the frames in the table mean something only
            // for direct children of the central widget.
            QCOMPARE(row.widget->parentWidget(), content);
            QCOMPARE(row.widget->geometry(), row.frame);
        }
        QVERIFY(p.win()->centralWidget()->findChild<QLabel*>() != nullptr);
    }

    void stripsBeforeTheFirstRefresh() {
        PanelHarness h;
        // The driver goes before the launch, so no driver values can replace what the strips were
        // built with.
        QVERIFY(h.ctl({"driver", "remove"}));
        h.launch();
        auto& p = *h.probe;
        for (int i = 0; i < driver::kChannels; ++i) {
            // Tags count channels from 0 while the names shown count from 1: the strip tagged 0
            // has the placeholder "Tavrin 1".
            QCOMPARE(tagOf(p.shown(i)), i);
            QCOMPARE(tagOf(p.nameField(i)), i);
            QCOMPARE(tagOf(p.fader(i)), i);
            QCOMPARE(tagOf(p.muteBtn(i)), i);
            QCOMPARE(tagOf(p.ratePop(i)), i);
            QCOMPARE(p.nameField(i)->placeholderText(), QString("Tavrin %1").arg(i + 1));
            QCOMPARE(p.nameField(i)->text(), QString());
            // The fader's position and the read-out have to agree from the start: the unity
            // position stands for the +0.0 dB checked on the next line.
            QCOMPARE(p.fader(i)->doubleValue(), panel::kUnityPosition);
            QCOMPARE(p.dbLabel(i)->text(), QString("+0.0"));
            QCOMPARE(p.meter(i)->level(), 0.0F);
            QCOMPARE(p.useLabel(i)->text(), QString());
            QCOMPARE(p.ratePop(i)->currentIndex(), 0);
            QCOMPARE(p.muteBtn(i)->text(), QString("M"));
            QVERIFY(p.muteBtn(i)->isCheckable());
        }
        // The rates are written with a decimal comma although the window is launched without
        // choosing a language. The order matters too, since index 0, selected above in each strip,
        // is the first of these.
        const QStringList items{"44,1 kHz", "48 kHz", "88,2 kHz", "96 kHz"};
        for (int item = 0; item < items.size(); ++item) {
            QCOMPARE(p.ratePop(0)->itemText(item), items[item]);
        }
    }

    // The first frame the window paints already shows what the driver holds, for the first
    // channel as for the last: the strips never flash their defaults.
    // A rate pop-up's list, built when it first opens, shows the pop-up's own font.
    void aRateListShowsThePopUpsFont() {
        PanelHarness h;
        h.launch();
        for (const int i : {0, 15}) {
            QComboBox* rate = h.probe->ratePop(i);
            QCOMPARE(rate->font(), ui::interfaceFont(ui::geometry::kRateSize));
            // The list has to be opened before its font is compared, because the check is about
            // the view as it stands once shown.
            rate->showPopup();
            QCOMPARE(rate->view()->font(), rate->font());
            rate->hidePopup();
        }
        // The counter-check: a neighbouring control still has the application's font, so the
        // pop-up's font was not spread to everything.
        QCOMPARE(h.probe->muteBtn(15)->font(), QApplication::font());
    }

    // An event filter on the application notes the widgets' values when the first paint event for
    // the window arrives, before any widget handles it. Checking after launch() alone would miss
    // defaults that were painted and then replaced.
    void theFirstFrameShowsTheDriversState() {
        PanelHarness h;
        // The two end channels get values that differ from the defaults and, for name and gain,
        // from each other, so a strip filled late or from the wrong channel changes the recorded
        // list.
        QVERIFY(
            h.ctl({"set", "plugin", "mxnm",
                   R"(["Vox", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "Stage"])"}));
        QVERIFY(h.ctl(
            {"set", "plugin", "mxgn", "[-6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12]"}));
        QVERIFY(
            h.ctl({"set", "plugin", "mxmu", "[1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]"}));
        struct FirstPaint final : QObject {
            PanelHarness* harness = nullptr;
            QStringList seen;
            bool eventFilter(QObject* watched, QEvent* event) override {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Only the first paint counts, so a filled list ends the recording. The probe is
                // tested because launch() runs with the filter already installed and events may
                // come before the probe exists; paints of other windows are ignored.
                if (seen.isEmpty() && event->type() == QEvent::Paint && widget != nullptr &&
                    harness->probe && widget->window() == harness->probe->win()) {
                    const auto& p = *harness->probe;
                    for (const int i : {0, 15}) {
                        seen << p.nameField(i)->text() << p.dbLabel(i)->text()
                             << QString::number(static_cast<int>(p.muteBtn(i)->isChecked()));
                    }
                }
                // Returning false lets the event go on to its receiver; true would swallow the
                // paint.
                return false;
            }
        } firstPaint;
        firstPaint.harness = &h;
        // Installed before launch(), since the first paint may happen inside it. The filter is
        // declared after `h` and so destroyed before it, which keeps its harness pointer valid for
        // its whole life.
        qApp->installEventFilter(&firstPaint);
        h.launch();
        QVERIFY(QTest::qWaitForWindowExposed(h.probe->win()));
        // Being exposed does not by itself mean that a paint was delivered, so this keeps the
        // event loop running until one is recorded or the wait times out.
        QTRY_VERIFY(!firstPaint.seen.isEmpty());
        qApp->removeEventFilter(&firstPaint);
        QCOMPARE(firstPaint.seen, QStringList({"Vox", "-6.0", "1", "Stage", "-12.0", "1"}));
    }

    // Every text the window shows, static or set later, fits the room its frame gives it in its
    // own font, in both languages: column titles up to the next title, less a gap; the note in
    // its two lines; a pop-up's items and a button's title inside their bezels.
    void everyTextFitsItsFrame_data() { languageRows(); }
    void everyTextFitsItsFrame() {
        QFETCH(bool, spanish);
        PanelHarness h;
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;
        QWidget* content = p.win()->centralWidget();
        namespace text = ui::text;
        // Misfits are gathered and reported together at the end, so one run lists every text that
        // is too wide in that language instead of stopping at the first.
        QStringList failures;
        const auto fits = [&failures](const QString& what, const QFont& font, const QString& shown,
                                      double room) {
            // The fractional advance is compared unrounded, and a text exactly as wide as its room
            // still passes.
            const double width = QFontMetricsF(font).horizontalAdvance(shown);
            if (width > room) {
                failures << QString("%1 \"%2\": %3 px in %4 (%5)")
                                .arg(what, shown)
                                .arg(width)
                                .arg(room)
                                .arg(font.family());
            }
        };

        // The static labels. Column titles sit at y 96; each may reach the next one's x less 4.
        std::vector<QLabel*> titles;
        for (QLabel* label : content->findChildren<QLabel*>()) {
            // Empty labels have nothing to measure yet, and the status line is left for the
            // messages below, which are measured at their longest.
            if (label->text().isEmpty() || label == p.status()) {
                continue;
            }
            if (label->y() == 96) {
                titles.push_back(label);
            } else if (label->wordWrap()) {
                // The label's own width makes the text wrap as it does on screen, while the height
                // of 1000 leaves it free to grow; the height it then needs is compared with the
                // label's.
                const QRect needed = QFontMetrics(label->font())
                                         .boundingRect(QRect(0, 0, label->width(), 1000),
                                                       Qt::TextWordWrap, label->text());
                if (needed.height() > label->height()) {
                    failures << "note: " + QString::number(needed.height()) + " px high";
                }
            } else {
                fits("label", label->font(), label->text(), label->width());
            }
        }
        // Titles are recognised by their y alone. If one moved, it would be measured as an
        // ordinary label against its own width, and an overlap with its neighbour would go unseen;
        // the count catches that.
        QCOMPARE(titles.size(), std::size_t{7});
        // findChildren() gives no order by position, and the room of a title is computed from the
        // element after it, so the titles must run from left to right.
        std::sort(titles.begin(), titles.end(),
                  [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        for (std::size_t t = 0; t < titles.size(); ++t) {
            // "Visible" at x 16 is followed by "#" at x 52, so it has 52 - 16 - 4 = 32 px although
            // its label is 90 wide. "Level" has 470 - 330 - 4 = 136 px before "Volume", so there
            // its width of 90 is the limit. The last title has no neighbour and uses its width.
            const int next = t + 1 < titles.size() ? titles[t + 1]->x() - titles[t]->x() - 4
                                                   : titles[t]->width();
            fits("column title", titles[t]->font(), titles[t]->text(),
                 std::min(next, titles[t]->width()));
        }

        // What the refresh and the actions write, at its longest.
        for (const ui::Text& state : {text::kInUse, text::kHidden}) {
            fits("state", p.useLabel(15)->font(), QString::fromUtf8(ui::pick(state)),
                 p.useLabel(15)->width());
        }
        // Which read-out is widest depends on the font's digits and signs, so several candidates
        // are tried, with the infinity sign among them.
        for (const char* readout : {"-\u221E", "+12.0", "-59.9", "-10.0"}) {
            fits("read-out", p.dbLabel(15)->font(), QString::fromUtf8(readout),
                 p.dbLabel(15)->width());
        }
        // Numbers are chosen for length: 16 is a two-digit channel, and the lowest int has eleven
        // characters. It is written as a subtraction because 2147483648 does not fit an int. The
        // arguments must match each text's placeholders in number and type, in both languages,
        // since asprintf() cannot check them.
        const QStringList messages{ui::pick(text::kDriverNotFound),
                                   ui::pick(text::kDriverNotFoundLinux),
                                   QString::asprintf(ui::pick(text::kMuted), 16),
                                   QString::asprintf(ui::pick(text::kUnmuted), 16),
                                   ui::pick(text::kVolumeFailed),
                                   ui::pick(text::kNamesSaved),
                                   QString::asprintf(ui::pick(text::kNamesFailed), -2147483647 - 1),
                                   QString::asprintf(ui::pick(text::kChannelVisible), 16),
                                   QString::asprintf(ui::pick(text::kChannelHidden), 16),
                                   QString::asprintf(ui::pick(text::kChannelInUse), 16),
                                   QString::asprintf(ui::pick(text::kRateSet), 16, "88,2 kHz"),
                                   QString::asprintf(ui::pick(text::kRateFailed), 16),
                                   ui::pick(text::kUninstallCancelled)};
        for (const QString& message : messages) {
            fits("status", p.status()->font(), message, p.status()->width());
        }
        QComboBox* pop = p.ratePop(15);
        QStyleOptionComboBox popOption;
        // initFrom() fills in only what every widget has, such as state, rectangle and font
        // metrics. The fields particular to a combo box are set by hand, because the style uses
        // them to work out the room for the text.
        popOption.initFrom(pop);
        popOption.editable = false;
        popOption.frame = true;
        // The style's edit field is the part of the pop-up that holds the text, without the arrow
        // and the frame, so its width is the true room for an item.
        const QRect popRoom = pop->style()->subControlRect(QStyle::CC_ComboBox, &popOption,
                                                           QStyle::SC_ComboBoxEditField, pop);
        for (int item = 0; item < pop->count(); ++item) {
            fits("rate item", pop->font(), pop->itemText(item), popRoom.width());
        }
        QPushButton* mute = p.muteBtn(15);
        QStyleOptionButton muteOption;
        muteOption.initFrom(mute);
        muteOption.text = mute->text();
        const QRect muteRoom =
            mute->style()->subElementRect(QStyle::SE_PushButtonContents, &muteOption, mute);
        fits("mute button", mute->font(), mute->text(), muteRoom.width());
        QLineEdit* field = p.nameField(15);
        // The 4 px are held back from the contents, so the 230 px field offers its placeholder 226
        // px at most.
        fits("placeholder", field->font(), field->placeholderText(),
             field->contentsRect().width() - 4);

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    }

    // Without the driver every control of a strip is disabled, and each shows it: what it
    // draws is dimmer than while enabled.
    void disabledControlsDim() {
        PanelHarness h;
        // Channel 16 gets a name so that its field draws real text in both images, not just a
        // placeholder.
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["", "", "", "", "", "", "", "", "", "", "",
                                                   "", "", "", "", "Voice"])"}));
        h.launch();
        auto& p = *h.probe;
        const QImage enabled = screenOf(p);
        QVERIFY(h.ctl({"driver", "remove"}));
        // The window takes in the driver's removal on this tick; the second image has to be
        // grabbed after it.
        h.app->tickSlow();
        const QImage disabled = screenOf(p);
        for (const auto& [role, control] : controlsOf(p, 15)) {
            QVERIFY(!control->isEnabled());
            const double before = strongestContrast(enabled, control->geometry());
            const double after = strongestContrast(disabled, control->geometry());
            // Dimmer means by at least a fifth: a contrast of 10 must fall below 8. A control that
            // drew nothing in the first place would have 1.0 in both images and fail, as 1.0 is
            // not below 0.8.
            QVERIFY2(after < before * 0.8,
                     qPrintable(QString("%1: strongest contrast %2 enabled, %3 disabled")
                                    .arg(role)
                                    .arg(before)
                                    .arg(after)));
        }
    }

    // Every control's outline stands at least 3:1 against the background, so that an empty
    // field or an unticked checkbox can be seen.
    void outlinesStandOutFromTheBackground_data() {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel 1") << 0;
        QTest::newRow("channel 16") << 15;
    }
    void outlinesStandOutFromTheBackground() {
        QFETCH(int, channel);
        PanelHarness h;
        std::vector<int> visible(16, 1);
        // Hiding the channel leaves its checkbox unticked, so the outline is measured without the
        // help of a tick. The other channels stay visible.
        visible[static_cast<std::size_t>(channel)] = 0;
        QVERIFY(h.ctl({"set", "plugin", "mxon", nlohmann::json(visible).dump()}));
        h.launch();
        auto& p = *h.probe;
        QVERIFY(!p.shown(channel)->isChecked());
        p.nameField(channel)->setPlaceholderText(QString());  // the frame alone
        p.ratePop(channel)->setEnabled(true);  // hidden channels' pop-ups are disabled
        const QImage screen = screenOf(p);
        for (const auto& [role, control] : controlsOf(p, channel)) {
            // The image is taken after the placeholder is cleared and the pop-up enabled, so what
            // is met first along the row is the control's frame in its enabled look.
            const double outline = outlineContrast(screen, control->geometry());
            QVERIFY2(outline >= 3.0,
                     qPrintable(QString("%1: outline contrast %2").arg(role).arg(outline)));
        }
    }

    // The column names and types must match the QFETCH lines of the test. Texts are compared
    // whole, so any change of wording or punctuation in the window needs the same change here.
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
        // These three read the same in both languages and are therefore kept out of the rows.
        for (const char* same : {"Tavrin", "Visible", "#"}) {
            QVERIFY(labelWithText(content, same) != nullptr);
        }
        // Tooltips are checked on one strip from the middle, index 7, which is channel 8.
        QCOMPARE(h.probe->fader(7)->toolTip(), faderTip);
        QCOMPARE(h.probe->muteBtn(7)->toolTip(), muteTip);
    }
};

}  // namespace tavrin

// Supplies main() with a QApplication, which widgets need. As the Q_OBJECT class is defined in
// this source file, its generated code has to be included here, after the class.
QTEST_MAIN(tavrin::WindowTest)
#include "window_test.moc"
