// The meters: polling, decay, and what a meter draws.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <map>

#include "panel/meter_sprites.h"
#include "panel_harness.h"

namespace tavrin {
namespace {

// Checks how a meter's level follows the driver's answers and how that level becomes a bar on
// screen. The level tests set what the driver answers, call the fast tick by hand and read the
// meter back: a higher value is taken at once, otherwise the old one is multiplied by 0.82. The
// drawing tests need no driver; they count pixels of a grabbed meter, or compare the sprites pixel
// by pixel with the shapes they replace. The colours here are matched exactly against the painted
// pixels.
const QColor kRed(255, 77, 94);
const QColor kAmber(255, 209, 102);
const QColor kCyan(53, 208, 230);

// Lit pixels of the bar colour along the meter's middle row.
int barLength(const QImage& image, const QColor& colour) {
    int lit = 0;
    // The middle row keeps clear of the bar's upper and lower edges. Blended pixels at its two
    // ends do not match the exact colour and are not counted, hence the tolerance in drawsTheBar.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).rgb() == colour.rgb()) {
            ++lit;
        }
    }
    return lit;
}

}  // namespace

// The level tests call tickFast directly, so the number of decay steps is known and the levels can
// be computed.
class MeteringTest : public QObject {
    Q_OBJECT

  private slots:
    void risesAtOnceAndFallsByTheFactor() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", "[0.1]"}));
        h.launch();
        auto& p = *h.probe;
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 0.1F);
        QVERIFY(h.ctl({"answer", "mxlv", "[0.5]"}));
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 0.5F);
        QVERIFY(h.ctl({"answer", "mxlv", "[0.0]"}));
        h.app->tickFast();
        // The driver now reports silence, but the meter falls by steps: 0.5 to 0.41, then to
        // 0.3362.
        QCOMPARE(p.meter(0)->level(), 0.5F * 0.82F);
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 0.5F * 0.82F * 0.82F);
    }

    void everyChannelsMeterRisesAndFallsWithItsOwnEntry() {
        // A different level per channel, so a meter left behind or fed another channel's entry
        // shows.
        const struct {
            // Channels count from 1 and meters from 0. The rows must stay in channel order,
            // because a level's place in the JSON array decides which meter gets it.
            int channel;
            float level;
        } rows[] = {
            {1, 0.95F},  {2, 0.9F},  {3, 0.85F},  {4, 0.8F},  {5, 0.75F},  {6, 0.7F},
            {7, 0.65F},  {8, 0.6F},  {9, 0.55F},  {10, 0.5F}, {11, 0.45F}, {12, 0.4F},
            {13, 0.35F}, {14, 0.3F}, {15, 0.25F}, {16, 0.2F},
        };
        nlohmann::json levels = nlohmann::json::array();
        for (const auto& row : rows) {
            // Widening a float to double is exact, so the JSON text loses nothing of the level.
            levels.push_back(static_cast<double>(row.level));
        }
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", levels.dump()}));
        h.launch();
        auto& p = *h.probe;
        h.app->tickFast();
        for (const auto& row : rows) {
            QCOMPARE(p.meter(row.channel - 1)->level(), row.level);
        }
        // An empty array leaves all 16 entries missing, and each meter must fall from its own
        // level: channel 1 from 0.95 to 0.779, channel 16 from 0.2 to 0.164.
        QVERIFY(h.ctl({"answer", "mxlv", "[]"}));
        h.app->tickFast();
        for (const auto& row : rows) {
            QCOMPARE(p.meter(row.channel - 1)->level(), row.level * 0.82F);
        }
    }

    void oddEntriesFallAsIfAbsent() {
        PanelHarness h;
        // Lifts four meters to 1, so that a fall to exactly 0.82 can be told apart from a reset to
        // 0 and from a level left as it was.
        QVERIFY(h.ctl({"answer", "mxlv", "[1, 1, 1, 1]"}));
        h.launch();
        auto& p = *h.probe;
        h.app->tickFast();
        QVERIFY(h.ctl({"answer", "mxlv", R"([{"f32": "nan"}, {"f32": "inf"}, "loud"])"}));
        h.app->tickFast();
        for (int i = 0; i < 4; ++i) {  // NaN, infinite, not a number, past the end
            QCOMPARE(p.meter(i)->level(), 0.82F);
        }
        // Takes the set answer away, then makes the read itself fail. A failed read also counts as
        // silence, so the meter goes on falling, from 0.82 to 0.6724.
        QVERIFY(h.ctl({"answer", "mxlv", "off"}));
        QVERIFY(h.ctl({"fail", "mxlv", "get", "what"}));
        h.app->tickFast();
        QCOMPARE(p.meter(0)->level(), 0.82F * 0.82F);
    }

    void tinyChangesAreNotRedrawn() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", "[0.00001]"}));
        h.launch();
        h.app->tickFast();
        // Two values are kept: the running level, which takes even this small step, and the one
        // handed to the meter, which stays until the difference is large enough to redraw.
        QCOMPARE(h.probe->shownLevel(0), 0.00001F);
        QCOMPARE(h.probe->meter(0)->level(), 0.0F);  // moved by 1e-5 only
    }

    // What a tick reads is on screen when the tick returns: the meters that moved are painted
    // in it, the others not at all.
    void aTickPaintsTheMetersThatMovedAndNoOthers() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"}));
        h.launch();
        auto& p = *h.probe;
        // A window that is not exposed gets no paint events, and the counts below would then mean
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(p.win()));
        // One tick at silence and a run of the event loop get the window's first paints out of the
        // way before counting starts.
        h.app->tickFast();
        QCoreApplication::processEvents();
        struct Paints final : QObject {
            std::map<const QObject*, int> count;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    ++count[watched];
                }
                // Returning false passes the event on, so the meter still paints itself.
                return false;
            }
        } paints;
        for (int i = 0; i < 16; ++i) {
            p.meter(i)->installEventFilter(&paints);
        }
        // Only channels 1 and 16 change; the fourteen between them stay at 0.
        QVERIFY(h.ctl({"answer", "mxlv", "[0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.9]"}));
        h.app->tickFast();
        // Checked before any events are processed, so a paint merely scheduled by the tick would
        // still count as 0 and fail.
        QCOMPARE(paints.count[p.meter(0)], 1);
        QCOMPARE(paints.count[p.meter(15)], 1);
        for (int i = 1; i < 15; ++i) {
            QCOMPARE(paints.count[p.meter(i)], 0);
        }
        // Delivers whatever is still queued; a second paint here would mean that the tick had
        // painted and also scheduled an update.
        QCoreApplication::processEvents();
        QCOMPARE(paints.count[p.meter(0)], 1);  // nothing left for later
        QCOMPARE(paints.count[p.meter(15)], 1);
    }

    void postFaderLevelsFromTheDriver() {
        PanelHarness h;
        QVERIFY(h.ctl({"signal", "1", "0.5"}));
        QVERIFY(h.ctl({"signal", "2", "0.5"}));
        // As a gain in decibels, -6.0206 is a factor of 10^(-6.0206/20), about 0.5, so channel 2's
        // signal of 0.5 should show as 0.25 while channel 1 keeps 0.5.
        QVERIFY(h.ctl({"set", "plugin", "mxgn", "[0, -6.0206]"}));
        QVERIFY(h.ctl({"set", "plugin", "mxmu", "[0, 0]"}));
        h.launch();
        h.app->tickFast();  // the peak since the previous read still holds the unfaded signal
        // Falling from 0.5 the level passes 0.41, 0.336 and 0.276; the next step, 0.226, is below
        // 0.25, so the faded signal takes over by about the fourth tick. Forty leave ample room.
        for (int i = 0; i < 40; ++i) {  // long enough for that first peak to decay away
            h.app->tickFast();
        }
        QCOMPARE(h.probe->meter(0)->level(), 0.5F);
        QVERIFY(std::fabs(h.probe->meter(1)->level() - 0.25F) < 1e-3F);
    }

    void drawsTheBar_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("fraction");
        // Amplitudes at the two colour limits, about 0.891 for -1 dB and 0.355 for -9 dB. The rows
        // step 1 % to either side, so rounding at the limit itself cannot decide the colour.
        const float oneDown = std::pow(10.0F, -1.0F / 20.0F);
        const float nineDown = std::pow(10.0F, -9.0F / 20.0F);
        // The expected fraction is (dB + 60) / 60, held between 0 and 1: 0 dB fills the bar, -20
        // dB gives 40/60, and anything over full scale stays at 1.
        QTest::newRow("full scale") << 1.0F << kRed << 1.0;
        QTest::newRow("over full scale") << 2.0F << kRed << 1.0;
        QTest::newRow("just over -1 dB")
            << oneDown * 1.01F << kRed << (20 * std::log10(oneDown * 1.01) + 60) / 60;
        QTest::newRow("just under -1 dB")
            << oneDown * 0.99F << kAmber << (20 * std::log10(oneDown * 0.99) + 60) / 60;
        QTest::newRow("-6 dB") << 0.5F << kAmber << (20 * std::log10(0.5) + 60) / 60;
        QTest::newRow("-20 dB") << 0.1F << kCyan << 2.0 / 3.0;
        QTest::newRow("just under -9 dB")
            << nineDown * 0.99F << kCyan << (20 * std::log10(nineDown * 0.99) + 60) / 60;
        QTest::newRow("just over -9 dB")
            << nineDown * 1.01F << kAmber << (20 * std::log10(nineDown * 1.01) + 60) / 60;
        // An invalid colour marks the rows that expect no bar at all: the bottom of the scale,
        // silence and NaN.
        QTest::newRow("-60 dB") << 0.001F << QColor() << 0.0;
        QTest::newRow("silence") << 0.0F << QColor() << 0.0;
        QTest::newRow("NaN") << std::nanf("") << QColor() << 0.0;
    }
    void drawsTheBar() {
        QFETCH(float, level);
        QFETCH(QColor, colour);
        QFETCH(double, fraction);
        MxMeter meter;
        meter.resize(126, 12);
        meter.setLevel(level);
        // grab() renders the widget without showing it, so no window or event loop is needed.
        const QImage image = meter.grab().toImage();
        // Inner width: the bounds inset by 0.5, less one point on each side.
        const double inner = 126 - 1 - 2;
        if (!colour.isValid()) {
            for (const QColor& any : {kRed, kAmber, kCyan}) {
                QCOMPARE(barLength(image, any), 0);
            }
            return;
        }
        // For -20 dB the inner width of 123 times 2/3 gives 82 pixels, give or take two.
        const int lit = barLength(image, colour);
        // Antialiased ends: within two pixels of the written length.
        QVERIFY2(std::abs(lit - inner * fraction) <= 2.0,
                 qPrintable(QString("lit %1, expected %2").arg(lit).arg(inner * fraction)));
    }

    // Meters blit their bar from sprites; every length, in every colour and at common pixel
    // ratios, must look exactly as the meter's shapes drawn directly, both painted whole and
    // repainted only where it changed from another length or colour.
    void spritesDrawWhatTheShapesDraw_data() {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void spritesDrawWhatTheShapesDraw() {
        QFETCH(double, ratio);
        const QSize size(126, 12);
        const QColor window(40, 44, 52);
        panel::MeterSprites sprites(size, ratio, window);
        const int longest = sprites.barPixels(1.0F);
        // Lengths are in device pixels: 123 at 1x, 246 at 2x, and 184.5 rounded up to 185 at 1.5x.
        QCOMPARE(longest, static_cast<int>(std::lround((126 - 3) * ratio)));
        const auto canvas = [&] {
            // The new image's pixels are uninitialised, so both ways of drawing must cover the
            // whole canvas for two images to compare equal.
            QImage image(size * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            return image;
        };
        const auto drawn = [&](int pixels, panel::BarColour colour) {
            QImage image = canvas();
            QPainter p(&image);
            panel::MeterSprites::drawBackdrop(p, size, window);
            // The shapes are measured in logical units, hence the division by the ratio. At length
            // 0 only the backdrop is drawn.
            if (pixels > 0) {
                panel::MeterSprites::drawBar(p, panel::MeterSprites::bar(size, pixels / ratio),
                                             colour);
            }
            return image;
        };
        const auto blitted = [&](int pixels, panel::BarColour colour) {
            QImage image = canvas();
            QPainter p(&image);
            sprites.paint(p, QRect(QPoint(0, 0), size), pixels, colour);
            return image;
        };
        const panel::BarColour colours[] = {panel::BarColour::Cyan, panel::BarColour::Amber,
                                            panel::BarColour::Red};
        for (const panel::BarColour colour : colours) {
            for (int pixels = 0; pixels <= longest; ++pixels) {
                const QImage expected = drawn(pixels, colour);
                QVERIFY2(blitted(pixels, colour) == expected,
                         qPrintable(QString("whole, %1 px").arg(pixels)));
                // From a longer, a shorter and an other-coloured bar, repainting only the change.
                const panel::BarColour other = colour == panel::BarColour::Red
                                                   ? panel::BarColour::Cyan
                                                   : panel::BarColour::Red;
                // For a length of 10 at 1x the starting bars are 19 and 9 in the same colour and
                // (70 + 13) % 124 = 83 in the other. At either end of the range min and max keep
                // the start within bounds, so one start equals the target and nothing may change.
                const struct {
                    int pixels;
                    panel::BarColour colour;
                } befores[] = {{std::min(longest, pixels + 9), colour},
                               {std::max(0, pixels - 1), colour},
                               {(pixels * 7 + 13) % (longest + 1), other}};
                for (const auto& before : befores) {
                    QImage image = blitted(before.pixels, before.colour);
                    const QRect change =
                        sprites.changed(before.pixels, before.colour, pixels, colour);
                    QPainter p(&image);
                    // Clipping to the reported area keeps the repaint from touching anything else,
                    // so a changed() that returns too small an area leaves old pixels behind and
                    // fails the comparison.
                    p.setClipRect(change);
                    sprites.paint(p, change, pixels, colour);
                    // The painter has to let go of the image before its pixels are compared.
                    p.end();
                    QVERIFY2(
                        image == expected,
                        qPrintable(QString("from %1 px to %2 px").arg(before.pixels).arg(pixels)));
                }
            }
        }
    }
};

}  // namespace tavrin

// Creates the application object that the meter widget and its grab need, before the first test
// runs.
QTEST_MAIN(tavrin::MeteringTest)
#include "metering_test.moc"
