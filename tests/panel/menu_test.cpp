// The menu bar: its two menus in both languages, the Edit commands serving the name field being
// edited, Quit by its shortcut, and the About box.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "panel_harness.h"

namespace tavrin {
namespace {

Language languageOf(bool spanish) {
    return spanish ? Language::Spanish : Language::English;
}

// The arguments of one alert, kept so that a test can compare them after the call has returned.
// The parent is not owned and serves only for comparison.
struct Shown {
    QWidget* parent;
    QString message;
    QString informative;
};

// Alerts answered by the test: each one is recorded, nothing is shown.
class RecordingAlerts final : public Alerts {
  public:
    // Keeps a reference to the caller's vector, because the application takes ownership of this
    // object while the test still has to read the log. The vector must exist whenever an alert is
    // raised.
    explicit RecordingAlerts(std::vector<Shown>& log) : shown(log) {}
    void inform(QWidget* parent, const QString& message, const QString& informative) override {
        shown.push_back({parent, message, informative});
    }
    // Records the question and answers false, so the action being confirmed is declined. The two
    // button labels are not recorded.
    bool confirm(QWidget* parent, const QString& message, const QString& informative,
                 const QString& /*accept*/, const QString& /*reject*/) override {
        shown.push_back({parent, message, informative});
        return false;
    }

  private:
    std::vector<Shown>& shown;
};

// Index 0 is the application menu and 1 the Edit menu. An index past the end gives null, as does a
// bar entry without a menu; a negative index is not checked for.
QMenu* topMenu(MxAppProbe& p, int index) {
    const QList<QAction*> top = p.win()->menuBar()->actions();
    return index < top.size() ? top[index]->menu() : nullptr;
}

// Compares the whole text, any "&" included, and returns the first match, or null when there is
// none.
QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// The menu as the user reads it: its title, then each item with its shortcut, "-" for a separator.
QStringList layoutOf(const QMenu* menu) {
    QStringList lines{menu->title()};
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines << "-";
        } else if (action->shortcut().isEmpty()) {
            lines << action->text();
        } else {
            // PortableText writes a shortcut the same way on every platform, such as "Undo |
            // Ctrl+Z", so one expected list serves everywhere.
            lines << action->text() + " | " +
                         action->shortcut().toString(QKeySequence::PortableText);
        }
    }
    return lines;
}

// Opens the menu, as a click on its title does, and clicks the item. False when the item is
// missing or disabled.
[[nodiscard]] bool chooseFromMenu(QMenu* menu, const QString& title) {
    QAction* action = item(menu, title);
    if (action == nullptr) {
        return false;
    }
    // popup() returns at once, where exec() would block until the menu closed and leave no chance
    // to click.
    menu->popup(QPoint(0, 0));
    if (!QTest::qWaitForWindowExposed(menu)) {
        return false;
    }
    // Read only once the menu is open, since the enabled items are expected to follow the focus at
    // that moment. The menu is closed before giving up, so it does not stay over the window for
    // the next step.
    if (!action->isEnabled()) {
        menu->close();
        return false;
    }
    // actionGeometry is in the menu's own coordinates, which is what mouseClick expects for its
    // position. A menu still visible when the wait runs out makes the result false.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); });
}

// The items the menu enables when it opens.
QStringList enabledWhenOpened(QMenu* menu) {
    // Separators are left out, and a menu that is never exposed gives an empty list, just like one
    // with every item disabled. The menu is closed either way, so the next call opens it afresh.
    menu->popup(QPoint(0, 0));
    QStringList enabled;
    if (QTest::qWaitForWindowExposed(menu)) {
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                enabled << action->text();
            }
        }
    }
    menu->close();
    return enabled;
}

}  // namespace

// QTest runs each private slot as a test; one with a "_data" partner runs once for each row of it.
class MenuTest : public QObject {
    Q_OBJECT

  private slots:
    void twoMenusExactlyAsWritten_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QStringList>("application");
        QTest::addColumn<QStringList>("edit");
        // The lists are in layoutOf's format: the menu's title first, then one entry for each
        // action. They are compared whole, so an extra, missing or reordered item fails the row.
        QTest::newRow("en")
            << false << QStringList{"Tavrin", "About Tavrin",
                                    "-",      QString::fromUtf8("Uninstall Tavrin\u2026"),
                                    "-",      "Quit Tavrin | Ctrl+Q"}
            << QStringList{
                   "Edit",           "Undo | Ctrl+Z",      "-", "Cut | Ctrl+X", "Copy | Ctrl+C",
                   "Paste | Ctrl+V", "Select All | Ctrl+A"};
        QTest::newRow("es") << true
                            << QStringList{"Tavrin", "Acerca de Tavrin",
                                           "-",      QString::fromUtf8("Desinstalar Tavrin\u2026"),
                                           "-",      "Salir de Tavrin | Ctrl+Q"}
                            << QStringList{QString::fromUtf8("Edición"),
                                           "Deshacer | Ctrl+Z",
                                           "-",
                                           "Cortar | Ctrl+X",
                                           "Copiar | Ctrl+C",
                                           "Pegar | Ctrl+V",
                                           "Seleccionar todo | Ctrl+A"};
    }
    void twoMenusExactlyAsWritten() {
        QFETCH(bool, spanish);
        QFETCH(QStringList, application);
        QFETCH(QStringList, edit);
        PanelHarness h;
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        QCOMPARE(p.win()->menuBar()->actions().size(), 2);
        // A failed QVERIFY returns from the test, so a null menu never reaches layoutOf, which
        // dereferences it.
        QVERIFY(topMenu(p, 0) != nullptr);
        QVERIFY(topMenu(p, 1) != nullptr);
        QCOMPARE(layoutOf(topMenu(p, 0)), application);
        QCOMPARE(layoutOf(topMenu(p, 1)), edit);
    }

    // Select All, Cut, Paste and Undo chosen in the menu act on the field being edited, and
    // opening the menu does not end its editing.
    void editCommandsReachTheFieldBeingEdited() {
        PanelHarness h;
        // Three names for channels 1 to 3; the field with index 2 belongs to channel 3 and so
        // shows "Voice one".
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["", "", "Voice one"])"}));
        h.launch();
        auto& p = *h.probe;
        QMenu* edit = topMenu(p, 1);
        QLineEdit* field = p.nameField(2);
        // The journal already holds the write made above to prepare the driver. Counting from here
        // leaves only what the panel writes itself.
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(beginEditing(h, 2));

        QVERIFY(chooseFromMenu(edit, "Select All"));
        QCOMPARE(field->selectedText(), QString("Voice one"));
        // Cut needs the selection made just before, and fills the clipboard that the two pastes
        // below draw on.
        QVERIFY(chooseFromMenu(edit, "Cut"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Voice one"));
        QVERIFY(chooseFromMenu(edit, "Paste"));
        QVERIFY(chooseFromMenu(edit, "Paste"));
        QCOMPARE(field->text(), QString("Voice oneVoice one"));
        // One Undo takes back only the second paste: "Voice oneVoice one" becomes "Voice one"
        // again.
        QVERIFY(chooseFromMenu(edit, "Undo"));
        QCOMPARE(field->text(), QString("Voice one"));
        QVERIFY(chooseFromMenu(edit, "Select All"));
        QVERIFY(chooseFromMenu(edit, "Copy"));
        QCOMPARE(field->text(), QString("Voice one"));
        QVERIFY(field->hasFocus());
        // Ending an edit would have saved the names, so an unchanged count after seven menu
        // choices shows that opening the menu never ended it.
        QCOMPARE(h.writesOf("mxnm").size(), setup);

        // Its editing ends only now, with what the commands left in it.
        field->setText("Voice two");
        // The text now differs from the name the driver holds, so Return brings exactly one write.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(h.writesOf("mxnm").size(), setup + 1);
    }

    // The items enabled are those the focused widget can perform; none without a name field.
    void editCommandsFollowTheFocusedField() {
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["Voice"])"}));
        h.launch();
        auto& p = *h.probe;
        QMenu* edit = topMenu(p, 1);
        // Paste depends on the clipboard as well as on the field, so it gets some text first.
        QGuiApplication::clipboard()->setText("clip");

        QVERIFY(beginEditing(h, 0));
        // With nothing selected Cut and Copy have nothing to act on, and Undo stays off because
        // nothing was typed.
        p.nameField(0)->deselect();
        QCOMPARE(enabledWhenOpened(edit), (QStringList{"Paste", "Select All"}));
        p.nameField(0)->selectAll();
        QCOMPARE(enabledWhenOpened(edit), (QStringList{"Cut", "Copy", "Paste", "Select All"}));

        // This point of the content has no control under it, so the click takes the focus away
        // from the name field and gives it to the content itself.
        QTest::mouseClick(p.win()->centralWidget(), Qt::LeftButton, {}, QPoint(890, 300));
        QTRY_VERIFY(p.win()->centralWidget()->hasFocus());
        QCOMPARE(enabledWhenOpened(edit), QStringList());
        // The item exists but is disabled, so chooseFromMenu closes the menu and returns false,
        // and the field must keep its text.
        QVERIFY(!chooseFromMenu(edit, "Paste"));
        QCOMPARE(p.nameField(0)->text(), QString("Voice"));
    }

    // Ctrl+Q ends the event loop at once, with no question asked.
    void quitByItsShortcutEndsTheEventLoop() {
        PanelHarness h;
        h.launch();
        std::vector<Shown> shown;
        // Installed before the shortcut is pressed, so that a question would be logged and fail
        // the check below instead of blocking the test.
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown));
        QVERIFY(beginEditing(h, 0));
        QLineEdit* field = h.probe->nameField(0);
        // The key goes to the field being edited, so the shortcut has to work even while a line
        // edit has the focus.
        QCOMPARE(
            runApplication([field] { QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier); }), 0);
        QVERIFY(shown.empty());
    }

    void aboutShowsNameVersionAndText_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << false << "About Tavrin"
                            << "Korvane\n16 virtual audio channels. Use Ostrel to send a DAW track "
                               "to a channel and Quenby to bring what arrives at a channel into a "
                               "track.";
        QTest::newRow("es") << true << "Acerca de Tavrin"
                            << "Korvane\n16 canales de audio virtuales. Usa Ostrel para mandar una "
                               "pista del DAW a un canal y Quenby para traer a una pista lo que "
                               "llega a un canal.";
    }
    void aboutShowsNameVersionAndText() {
        QFETCH(bool, spanish);
        QFETCH(QString, title);
        QFETCH(QString, text);
        PanelHarness h;
        h.launch(languageOf(spanish));
        std::vector<Shown> shown;
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown));
        // The title is the text of the item to click, so the row also proves that the item leads
        // to the box.
        QVERIFY(chooseFromMenu(topMenu(*h.probe, 0), title));
        // Checked before shown[0] is read; a failure here returns from the test.
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].parent, h.probe->win());
        QCOMPARE(shown[0].message, QString("Tavrin 0.6"));
        QCOMPARE(shown[0].informative, text);
    }

    // The alerts as the desktop shows them: titled with the application's name, the About box
    // with its icon, the standard button in the interface language.
    void alertsAreTheApplicationsOwn_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("ok");
        QTest::newRow("en") << false << "OK";
        QTest::newRow("es") << true << "Aceptar";
    }
    void alertsAreTheApplicationsOwn() {
        QFETCH(bool, spanish);
        QFETCH(QString, ok);
        PanelHarness h;
        h.launch(languageOf(spanish));
        struct Seen {
            QString title;
            bool icon = false;
            QStringList buttons;
        };
        std::vector<Seen> seen;
        {
            // The watcher lives only in this block, around the calls that open the boxes. The
            // callback returns true here, where a second box follows, and false in the timer test,
            // where there is just one.
            const AlertWatcher watch([&seen](QMessageBox& box) {
                Seen one{box.windowTitle(), !box.iconPixmap().isNull(), {}};
                // The first button is the fallback for the About box, which has a single one. In
                // the confirmation the button with the reject role replaces it, so nothing is
                // uninstalled.
                QAbstractButton* choice = box.buttons().first();
                for (QAbstractButton* button : box.buttons()) {
                    one.buttons << button->text();
                    if (box.buttonRole(button) == QMessageBox::RejectRole) {
                        choice = button;  // the uninstall confirmation: cancel
                    }
                }
                // Stored before the click, because the click closes the box.
                seen.push_back(one);
                choice->click();
                return true;
            });
            h.app->about();
            h.app->uninstall();
        }

        QCOMPARE(seen.size(), std::size_t{2});
        // The order follows the calls above: entry 0 is the About box and entry 1 the uninstall
        // confirmation.
        QCOMPARE(seen[0].title, QString("Tavrin"));
        QVERIFY(seen[0].icon);
        QCOMPARE(seen[0].buttons, QStringList{ok});
        QCOMPARE(seen[1].title, QString("Tavrin"));
    }

    // A name field's context menu speaks the interface language.
    void theContextMenuSpeaksTheInterfaceLanguage_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("en") << false << QStringList{"&Undo",  "&Redo",  "Cu&t",      "&Copy",
                                                    "&Paste", "Delete", "Select All"};
        QTest::newRow("es") << true
                            << QStringList{"&Deshacer", "&Rehacer", "Cor&tar",         "&Copiar",
                                           "&Pegar",    "Borrar",   "Seleccionar todo"};
    }
    void theContextMenuSpeaksTheInterfaceLanguage() {
        QFETCH(bool, spanish);
        QFETCH(QStringList, items);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", R"(["Voice"])"}));
        h.launch(languageOf(spanish));
        // The caller owns the menu. It is declared after the harness and is therefore deleted
        // before the field it was made from.
        std::unique_ptr<QMenu> menu(h.probe->nameField(0)->createStandardContextMenu());
        QStringList shown;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                // An item's text may carry its shortcut after a tab; keeping the first section
                // turns "&Undo\tCtrl+Z" into "&Undo".
                shown << action->text().section('\t', 0, 0);
            }
        }
        QCOMPARE(shown, items);
    }

    // While the About box is open the timers fire but do nothing; afterwards they work again.
    void timersHoldWhileTheAboutBoxIsOpen() {
        PanelHarness h;
        QVERIFY(h.ctl({"answer", "mxlv", "[1.0]"}));
        h.launch();
        auto& p = *h.probe;
        QSignalSpy ticks(p.fast(), &QTimer::timeout);
        // A 5 ms interval makes the five ticks awaited below take a fraction of a second.
        p.fast()->start(std::chrono::milliseconds(5));

        // The starting values stand for "never observed": a level of -1 cannot be mistaken for the
        // 0 expected from a meter at rest.
        struct Seen {
            bool open = false;
            QString message;
            QString informative;
            qsizetype buttons = 0;
            bool ticked = false;
            float level = -1.0F;
        } seen;
        {
            // Runs while about() is still waiting for its box, so it only gathers values; the
            // checks follow once the box is closed.
            const AlertWatcher watch([&](QMessageBox& box) {
                seen.open = true;
                seen.message = box.text();
                seen.informative = box.informativeText();
                seen.buttons = box.buttons().size();
                const qsizetype before = ticks.size();
                // Five more timeouts prove that the timer kept firing. The level read next is
                // still 0, although a working tick would have raised it to the driver's 1.0.
                seen.ticked = QTest::qWaitFor([&] { return ticks.size() >= before + 5; });
                seen.level = p.meter(0)->level();
                box.buttons().first()->click();
                return false;
            });
            h.app->about();
        }

        QVERIFY(seen.open);
        QCOMPARE(seen.message, QString("Tavrin 0.6"));
        QVERIFY(seen.informative.startsWith("Korvane\n16 virtual audio channels."));
        QCOMPARE(seen.buttons, 1);
        QVERIFY(seen.ticked);
        QCOMPARE(seen.level, 0.0F);
        // Retries while running the event loop, which lets the timer fire again and the meter
        // rise.
        QTRY_COMPARE(p.meter(0)->level(), 1.0F);
    }
};

}  // namespace tavrin

// Supplies a main() that creates the application object before the tests run. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tavrin::MenuTest)
#include "menu_test.moc"
