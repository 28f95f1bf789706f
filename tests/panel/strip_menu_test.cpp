// A strip's context menu and the in-use label's tooltip against the driver: what they hold for
// channels 1 and 16, in both languages; listening and its output chosen and written as the
// driver has the other channels; the name field's own menu above the channel's items; the
// keyboard; a driver without the properties; a chosen output that went away.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include "panel_harness.h"

namespace tavrin {
namespace {

using nlohmann::json;

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void closeMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

// A right click, and the context menu request the window system makes of it (the offscreen
// platform makes none); the menu it opened, if any.
QMenu* rightClick(QWidget* widget) {
    const QPoint centre = widget->rect().center();
    QTest::mouseClick(widget, Qt::RightButton, {}, centre);
    QContextMenuEvent request(QContextMenuEvent::Mouse, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &request);
    return openMenu();
}

// The menu as the user reads it: each item, "[x]" or "[ ]" when it is checkable, "..." when it
// opens a submenu, "(off)" when disabled; "-" for a separator.
QStringList layoutOf(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines << "-";
            continue;
        }
        QString line = action->text();
        if (action->isCheckable()) {
            line += action->isChecked() ? " [x]" : " [ ]";
        }
        if (action->menu() != nullptr) {
            line += " ...";
        }
        if (!action->isEnabled()) {
            line += " (off)";
        }
        lines << line;
    }
    return lines;
}

QAction* itemNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

QStringList submenuOf(QMenu* menu, const QString& title) {
    QAction* item = itemNamed(menu, title);
    return item != nullptr && item->menu() != nullptr ? layoutOf(item->menu()) : QStringList{};
}

// Walks the open menu with the arrow keys to the item and presses Return on it; Right opens
// a submenu on the way. False when the item is not reached.
[[nodiscard]] bool chooseByKeys(const QStringList& path) {
    for (const QString& text : path) {
        QMenu* menu = openMenu();
        if (menu == nullptr || !QTest::qWaitForWindowExposed(menu)) {
            return false;
        }
        for (qsizetype step = 0; step <= menu->actions().size(); ++step) {
            if (menu->activeAction() != nullptr && menu->activeAction()->text() == text) {
                break;
            }
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QAction* active = menu->activeAction();
        if (active == nullptr || active->text() != text) {
            return false;
        }
        QTest::keyClick(menu, active->menu() != nullptr ? Qt::Key_Right : Qt::Key_Return);
        if (active->menu() != nullptr && !QTest::qWaitFor([active] {
                return QApplication::activePopupWidget() == active->menu();
            })) {
            return false;
        }
    }
    return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; });
}

// A whole per-channel array: `fill` everywhere, `value` for channel `number`.
std::string oneChannel(int number, const json& value, const json& fill) {
    json all = json::array();
    for (int n = 1; n <= 16; ++n) {
        all.push_back(n == number ? value : fill);
    }
    return all.dump();
}

// The last value the driver took for a selector.
json lastWritten(PanelHarness& h, const std::string& selector) {
    const auto writes = h.writesOf(selector);
    return writes.empty() ? json() : writes.back().value("value", json());
}

}  // namespace

class StripMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { closeMenus(); }

    void holdsListeningOutputsAndPrograms_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QStringList>("outputs");
        const QString dash = QString::fromUtf8("\u2014");
        QTest::newRow("channel 1, en")
            << 1 << false
            << QStringList{"Listen [x]", "Listen on ...", "-", "Browser " + dash + " plays (off)",
                           "Recorder " + dash + " records (off)"}
            << QStringList{"Default output [ ]", "Built-in speakers [ ]", "USB headphones [x]"};
        QTest::newRow("channel 16, es")
            << 16 << true
            << QStringList{"Escuchar [x]", "Escuchar en ...", "-",
                           "Browser " + dash + " reproduce (off)",
                           "Recorder " + dash + " graba (off)"}
            << QStringList{"Salida predeterminada [ ]", "Built-in speakers [ ]",
                           "USB headphones [x]"};
    }
    void holdsListeningOutputsAndPrograms() {
        QFETCH(int, channel);
        QFETCH(bool, spanish);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, outputs);
        PanelHarness h;
        const std::string n = std::to_string(channel);
        QVERIFY(h.ctl({"set", "plugin", "mxls", oneChannel(channel, 1, 0)}));
        QVERIFY(h.ctl({"set", "plugin", "mxlt", oneChannel(channel, "headphones", "")}));
        QVERIFY(h.ctl({"use", n, "on", "--name", "Recorder", "--records"}));
        QVERIFY(h.ctl({"use", n, "on", "--name", "Browser", "--pid", "4242"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;
        const int c = channel - 1;

        // Every control of the strip, and the strip's other parts through the content.
        for (QWidget* control :
             {static_cast<QWidget*>(p.shown(c)), static_cast<QWidget*>(p.fader(c)),
              static_cast<QWidget*>(p.muteBtn(c)), static_cast<QWidget*>(p.ratePop(c)),
              static_cast<QWidget*>(p.meter(c)), static_cast<QWidget*>(p.useLabel(c))}) {
            QMenu* opened = rightClick(control);
            QVERIFY2(opened != nullptr, qPrintable(control->accessibleName()));
            QCOMPARE(layoutOf(opened), menu);
            QCOMPARE(submenuOf(opened, menu[1].chopped(4)), outputs);
            QVERIFY(MxAppProbe::timersHeld());
            closeMenus();
        }
        QVERIFY(!MxAppProbe::timersHeld());
        // Another channel is nobody's and listens nowhere.
        QMenu* other = rightClick(p.muteBtn(channel == 1 ? 15 : 0));
        QVERIFY(other != nullptr);
        QCOMPARE(layoutOf(other), menu.mid(0, 2).replaceInStrings("[x]", "[ ]"));
        QVERIFY2(h.writesOf("mxls").size() == 1 && h.writesOf("mxlt").size() == 1,
                 "opening menus writes nothing");
    }

    // Listen and Listen on write all 16 entries, the others as the driver has them now: another
    // client's change since the menu opened stays.
    void listeningAndItsOutputAreWrittenAsTheDriverHasTheRest() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        const struct {
            int channel;
            bool otherClientFirst;  // channel 3 set to listen on the speakers meanwhile
            QStringList path;
            std::string selector;
            std::string written;
            QString status;
        } steps[] = {
            {16, false, {"Listen"}, "mxls", oneChannel(16, 1, 0), "Listening to channel 16."},
            {1,
             false,
             {"Listen on", "USB headphones"},
             "mxlt",
             oneChannel(1, "headphones", ""),
             QString::fromUtf8("Channel 1: listen on \u201CUSB headphones\u201D.")},
            {16,
             true,
             {"Listen"},
             "mxls",
             oneChannel(3, 1, 0),
             "No longer listening to channel 16."},
            {1,
             false,
             {"Listen on", "Default output"},
             "mxlt",
             oneChannel(3, "speakers", ""),
             QString::fromUtf8("Channel 1: listen on \u201CDefault output\u201D.")},
        };
        for (const auto& step : steps) {
            QVERIFY(rightClick(p.fader(step.channel - 1)) != nullptr);
            if (step.otherClientFirst) {
                QVERIFY(h.ctl({"set", "plugin", "mxls", oneChannel(3, 1, 0)}));
                QVERIFY(h.ctl({"set", "plugin", "mxlt", oneChannel(3, "speakers", "")}));
            }
            QVERIFY(chooseByKeys(step.path));
            QCOMPARE(lastWritten(h, step.selector).dump(), json::parse(step.written).dump());
            QCOMPARE(p.status()->text(), step.status);
        }
        QVERIFY(h.channelState(3)["listenTo"] == "speakers");
        QVERIFY(h.channelState(16)["listen"] == false);
    }

    void aRefusedListeningWriteSaysSo_data() { languageRows(); }
    void aRefusedListeningWriteSaysSo() {
        QFETCH(bool, spanish);
        PanelHarness h;
        QVERIFY(h.ctl({"fail", "mxls", "set", "nope"}));
        QVERIFY(h.ctl({"fail", "mxlt", "set", "nope"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        const QString failed = spanish
                                   ? QString::fromUtf8("No se pudo cambiar la escucha del canal 2.")
                                   : "Couldn't change listening on channel 2.";
        for (const QStringList& path :
             {QStringList{spanish ? "Escuchar" : "Listen"},
              QStringList{spanish ? "Escuchar en" : "Listen on", "Built-in speakers"}}) {
            h.probe->status()->clear();
            QVERIFY(rightClick(h.probe->muteBtn(1)) != nullptr);
            QVERIFY(chooseByKeys(path));
            QCOMPARE(h.probe->status()->text(), failed);
        }
        QVERIFY(h.channelState(2)["listen"] == false);
        QVERIFY(h.channelState(2)["listenTo"].get<std::string>().empty());
    }

    // The name field keeps its own editing menu, the channel's items below it; with nothing of
    // the channel's, the editing menu alone.
    void theNameFieldsEditingMenuComesFirst() {
        PanelHarness h;
        QVERIFY(h.ctl({"use", "16", "on", "--name", "Browser"}));
        h.launch();
        auto& p = *h.probe;
        QLineEdit* field = p.nameField(15);
        QMenu* standard = field->createStandardContextMenu();
        const QStringList editing = layoutOf(standard);
        delete standard;
        QVERIFY(editing.size() > 3);

        QMenu* menu = rightClick(field);
        QVERIFY(menu != nullptr);
        QCOMPARE(layoutOf(menu),
                 editing + QStringList({"-", "Listen [ ]", "Listen on ...", "-",
                                        QString::fromUtf8("Browser \u2014 plays (off)")}));
        closeMenus();

        for (const char* selector : {"mxls", "mxlt", "mxus"}) {
            QVERIFY(h.ctl({"fail", selector, "get", "who?"}));
        }
        menu = rightClick(field);
        QVERIFY(menu != nullptr);
        QCOMPARE(layoutOf(menu), editing);
        closeMenus();
        QVERIFY2(rightClick(p.fader(15)) == nullptr, "the rest of the strip has no menu");
    }

    // Shift+F10 on any control of a strip, and the Menu key as the platform delivers it.
    void theKeyboardOpensIt() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        QMainWindow* win = p.win();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        const struct {
            QWidget* control;
            bool menuKey;
        } rows[] = {
            {p.shown(0), false},   {p.muteBtn(0), true},     {p.fader(15), false},
            {p.ratePop(15), true}, {p.nameField(15), false},
        };
        for (const auto& row : rows) {
            row.control->setFocus(Qt::TabFocusReason);
            QVERIFY(QTest::qWaitFor([&row] { return row.control->hasFocus(); }));
            if (row.menuKey) {
                const QPoint centre = row.control->rect().center();
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, centre,
                                          row.control->mapToGlobal(centre));
                QApplication::sendEvent(row.control, &menuKey);
            } else {
                QTest::keyClick(row.control, Qt::Key_F10, Qt::ShiftModifier);
            }
            QMenu* menu = openMenu();
            QVERIFY2(menu != nullptr, qPrintable(row.control->accessibleName()));
            QVERIFY(itemNamed(menu, "Listen") != nullptr);
            closeMenus();
        }
    }

    // Against a driver without one property or another (an older one, or one that fails them),
    // the menu holds what the others give.
    void holdsOnlyWhatTheDriverOffers_data() {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("menu");
        const QString browser = QString::fromUtf8("Browser \u2014 plays (off)");
        QTest::newRow("no users") << QStringList{"mxus"}
                                  << QStringList{"Listen [ ]", "Listen on ..."};
        QTest::newRow("no choices")
            << QStringList{"mxlo"} << QStringList{"Listen [ ]", "-", browser};
        QTest::newRow("no chosen output")
            << QStringList{"mxlt"} << QStringList{"Listen [ ]", "-", browser};
        QTest::newRow("no flags") << QStringList{"mxls"}
                                  << QStringList{"Listen on ...", "-", browser};
        QTest::newRow("programs only") << QStringList{"mxls", "mxlt"} << QStringList{browser};
        QTest::newRow("none") << QStringList{"mxls", "mxlt", "mxlo", "mxus"} << QStringList{};
    }
    void holdsOnlyWhatTheDriverOffers() {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, menu);
        PanelHarness h;
        QVERIFY(h.ctl({"use", "1", "on", "--name", "Browser"}));
        // An older driver does not know them; one that fails them otherwise is no different.
        const char* status = failing.size() > 1 ? "what" : "who?";
        for (const QString& selector : failing) {
            QVERIFY(h.ctl({"fail", selector.toStdString(), "get", status}));
        }
        h.launch();
        QMenu* opened = rightClick(h.probe->muteBtn(0));
        QCOMPARE(opened != nullptr ? layoutOf(opened) : QStringList{}, menu);
        QCOMPARE(h.probe->useLabel(0)->text(), QString::fromUtf8("\u25CF in use"));
    }

    // A chosen output that is gone still shows, checked, as not connected: by the description
    // it was last seen with, or by its name.
    void aChosenOutputThatWentShowsAsNotConnected() {
        PanelHarness h;
        QVERIFY(h.ctl({"output", "add", "usb", "USB headset"}));
        QVERIFY(h.ctl({"set", "plugin", "mxlt", oneChannel(16, "usb", "")}));
        QVERIFY(h.ctl({"set", "plugin", "mxlt", json::parse(oneChannel(16, "usb", "")).dump()}));
        h.launch();
        auto& p = *h.probe;
        QMenu* menu = rightClick(p.muteBtn(15));
        QVERIFY(menu != nullptr);
        QCOMPARE(submenuOf(menu, "Listen on"),
                 (QStringList{"Default output [ ]", "Built-in speakers [ ]", "USB headphones [ ]",
                              "USB headset [x]"}));
        closeMenus();

        QVERIFY(h.ctl({"output", "remove", "usb"}));
        menu = rightClick(p.muteBtn(15));
        QVERIFY(menu != nullptr);
        QCOMPARE(submenuOf(menu, "Listen on"),
                 (QStringList{"Default output [ ]", "Built-in speakers [ ]", "USB headphones [ ]",
                              "USB headset (not connected) [x]"}));
        closeMenus();

        QVERIFY(h.ctl({"set", "plugin", "mxlt", oneChannel(16, "dock", "")}));
        menu = rightClick(p.muteBtn(15));
        QVERIFY(menu != nullptr);
        QCOMPARE(submenuOf(menu, "Listen on"),
                 (QStringList{"Default output [ ]", "Built-in speakers [ ]", "USB headphones [ ]",
                              "dock (not connected) [x]"}));
    }

    // The in-use label's tooltip lists the programs, read as it opens; no list, no tooltip.
    void theInUseTooltipListsThePrograms_data() { languageRows(); }
    void theInUseTooltipListsThePrograms() {
        QFETCH(bool, spanish);
        PanelHarness h;
        QVERIFY(h.ctl({"use", "16", "on", "--name", "Recorder", "--records"}));
        QVERIFY(h.ctl({"use", "1", "on"}));
        h.launch(spanish ? Language::Spanish : Language::English);
        auto& p = *h.probe;
        const auto tip = [&p](int c) {
            // The last one first fades away.
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
                return QString("still showing");
            }
            QLabel* label = p.useLabel(c);
            QHelpEvent event(QEvent::ToolTip, label->rect().center(),
                             label->mapToGlobal(label->rect().center()));
            QApplication::sendEvent(label, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QVERIFY(h.ctl({"use", "16", "on", "--name", "Browser", "--pid", "7"}));
        const QString dash = QString::fromUtf8(" \u2014 ");
        QCOMPARE(tip(15), spanish ? "Browser" + dash + "reproduce\nRecorder" + dash + "graba"
                                  : "Browser" + dash + "plays\nRecorder" + dash + "records");
        QCOMPARE(tip(0), QString());  // in use by nobody named
        QCOMPARE(tip(1), QString());  // idle
        QVERIFY(h.ctl({"fail", "mxus", "get", "who?"}));
        QCOMPARE(tip(15), QString());  // a driver that cannot tell
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StripMenuTest)
#include "strip_menu_test.moc"
