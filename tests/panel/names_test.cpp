// Saving the channel names when editing ends: what reaches the driver's journal, what the status
// line says, and what the fields keep.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "panel_harness.h"

namespace tavrin {
namespace {

constexpr int kChannels = driver::kChannels;

using Names = std::vector<std::string>;

// Sixteen names: the given ones first, the rest empty, as the driver holds them by default.
Names sixteen(Names first = {}) {
    first.resize(kChannels);
    return first;
}

std::string namesJson(const Names& names) {
    return nlohmann::json(names).dump();
}

Language languageOf(bool spanish) {
    return spanish ? Language::Spanish : Language::English;
}

QString saved(bool spanish) {
    return spanish ? "Nombres guardados." : "Names saved.";
}

void pressReturn(PanelHarness& h, int channel) {
    QTest::keyClick(h.probe->nameField(channel), Qt::Key_Return);
}

// A point of the window's content with no control under it.
constexpr QPoint kEmptySpot{890, 300};

// The names the panel wrote: the journal's 'mxnm' writes after the first `setup` ones, which the
// test made itself to prepare the driver.
std::vector<nlohmann::json> panelWrites(const PanelHarness& h, std::size_t setup) {
    auto writes = h.writesOf("mxnm");
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(setup));
    return writes;
}

// The name the driver holds for channel number n.
QString driverName(const PanelHarness& h, int number) {
    return QString::fromStdString(h.channelState(number).at("name").get<std::string>());
}

QStringList asStrings(const nlohmann::json& names) {
    QStringList list;
    for (const auto& name : names) {
        list << QString::fromStdString(name.get<std::string>());
    }
    return list;
}

QStringList asStrings(const Names& names) {
    QStringList list;
    for (const auto& name : names) {
        list << QString::fromStdString(name);
    }
    return list;
}

}  // namespace

class NamesTest : public QObject {
    Q_OBJECT

  private slots:
    // Return, Tab and a click on empty space each end the editing once and save all 16 names,
    // changed or not.
    void everyEndOfEditingSavesOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("return") << "return";
        QTest::newRow("tab to the next field") << "tab";
        QTest::newRow("click on the background") << "click";
    }
    void everyEndOfEditingSavesOnce() {
        QFETCH(QString, how);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice", "Guitar"})}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(beginEditing(h, 0));
        QTest::keyClick(p.nameField(0), Qt::Key_End);
        QTest::keyClicks(p.nameField(0), " two");
        QVERIFY(panelWrites(h, setup).empty());  // typing alone saves nothing

        if (how == "return") {
            pressReturn(h, 0);
            QVERIFY(p.nameField(0)->hasFocus());
        } else if (how == "tab") {
            QTest::keyClick(p.nameField(0), Qt::Key_Tab);
            QVERIFY(p.nameField(1)->hasFocus());
        } else if (how == "click") {
            QWidget* content = p.win()->centralWidget();
            QCOMPARE(content->childAt(kEmptySpot), nullptr);
            QTest::mouseClick(content, Qt::LeftButton, {}, kEmptySpot);
            QTRY_VERIFY(content->hasFocus());
        }

        const auto writes = panelWrites(h, setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(asStrings(writes[0].at("value")), asStrings(sixteen({"Voice two", "Guitar"})));
        QCOMPARE(p.status()->text(), saved(false));
        QCOMPARE(driverName(h, 1), QString("Voice two"));
    }

    // Tab goes from each name field to the next, saving once on the way; from the last name on
    // to the faders, the mute buttons, the rate pop-ups and the visible checkboxes, each column
    // from channel 1 to 16, and round to the first name again. Shift-Tab walks back.
    void tabWalksTheNamesThenEveryOtherControl() {
        PanelHarness h;
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(beginEditing(h, 0));
        QList<QWidget*> chain;
        for (int i = 1; i < kChannels; ++i) {
            chain << p.nameField(i);
        }
        for (int i = 0; i < kChannels; ++i) {
            chain << p.fader(i);
        }
        for (int i = 0; i < kChannels; ++i) {
            chain << p.muteBtn(i);
        }
        for (int i = 0; i < kChannels; ++i) {
            chain << p.ratePop(i);
        }
        for (int i = 0; i < kChannels; ++i) {
            chain << p.shown(i);
        }
        chain << p.nameField(0);

        QStringList typed;
        for (QWidget* next : chain) {
            QWidget* from = QApplication::focusWidget();
            auto* field = qobject_cast<QLineEdit*>(from);
            const std::size_t before = panelWrites(h, setup).size();
            if (field != nullptr) {
                QTest::keyClicks(field, QStringLiteral("n%1").arg(tagOf(field) + 1));
                typed << field->text();
            }
            QTest::keyClick(from, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
            QCOMPARE(panelWrites(h, setup).size(), before + (field != nullptr ? 1 : 0));
        }
        QCOMPARE(asStrings(panelWrites(h, setup).back().at("value")), typed);

        QTest::keyClick(p.nameField(0), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), p.shown(kChannels - 1));
        QTest::keyClick(p.shown(kChannels - 1), Qt::Key_Tab);
        QTest::keyClick(p.nameField(0), Qt::Key_Tab);
        QTest::keyClick(p.nameField(1), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), p.nameField(0));
    }

    // Nothing is written, and nothing said, while the names are what the driver last reported.
    void unchangedNamesAreNotWritten_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("untouched") << "Voice";
        QTest::newRow("outer spaces") << "  Voice  ";
        QTest::newRow("outer white space of other kinds")
            << QString::fromUtf8("\u3000\u00A0Voice\u2009\u2028\u0085\t");
    }
    void unchangedNamesAreNotWritten() {
        QFETCH(QString, typed);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(beginEditing(h, 0));
        p.nameField(0)->setText(typed);  // as a paste would
        pressReturn(h, 0);
        QTest::mouseClick(p.win()->centralWidget(), Qt::LeftButton, {}, kEmptySpot);
        QTRY_VERIFY(!p.nameField(0)->hasFocus());

        QVERIFY(panelWrites(h, setup).empty());
        QCOMPARE(p.status()->text(), QString());
        QCOMPARE(p.nameField(0)->text(), typed);
    }

    // What is written is each field trimmed of outer white space; the fields keep what was typed,
    // also through the next refresh.
    void writtenNamesAreTrimmedFieldsKeepTheTypedText_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("outer spaces") << 4 << ""
                                      << "  Mic  "
                                      << "Mic";
        QTest::newRow("inner spaces stay") << 4 << ""
                                           << " A  B "
                                           << "A  B";
        QTest::newRow("spaces of every kind")
            << 4 << "" << QString::fromUtf8("\u3000\u00A0Voz\u2009\u2028\u0085\t") << "Voz";
        QTest::newRow("zero width space is not white space")
            << 4 << "" << QString::fromUtf8(" \u200BX\u200B ")
            << QString::fromUtf8("\u200BX\u200B");
        QTest::newRow("the placeholder's text, typed") << 2 << ""
                                                       << "Tavrin 3"
                                                       << "Tavrin 3";
        QTest::newRow("cleared field") << 2 << "Voice"
                                       << ""
                                       << "";
        QTest::newRow("blank field") << 2 << "Voice"
                                     << "   "
                                     << "";
        QTest::newRow("last channel") << 15 << ""
                                      << " Sixteen "
                                      << "Sixteen";
    }
    void writtenNamesAreTrimmedFieldsKeepTheTypedText() {
        QFETCH(int, channel);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Names names = sixteen({"one"});
        names[static_cast<std::size_t>(channel)] = before.toStdString();
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(names)}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QLineEdit* field = p.nameField(channel);
        QCOMPARE(field->placeholderText(), QString("Tavrin %1").arg(channel + 1));
        QVERIFY(beginEditing(h, channel));
        field->setText(typed);
        pressReturn(h, channel);

        const auto writes = panelWrites(h, setup);
        QCOMPARE(writes.size(), std::size_t{1});
        names[static_cast<std::size_t>(channel)] = written.toStdString();
        QCOMPARE(asStrings(writes[0].at("value")), asStrings(names));
        QCOMPARE(p.status()->text(), saved(false));
        QCOMPARE(field->text(), typed);

        // The panel's own write is not taken for a change made elsewhere.
        QTest::mouseClick(p.win()->centralWidget(), Qt::LeftButton, {}, kEmptySpot);
        QTRY_VERIFY(!field->hasFocus());
        h.app->tickSlow();
        QCOMPARE(field->text(), typed);
        QCOMPARE(panelWrites(h, setup).size(), std::size_t{1});
    }

    // Without lastNames (the names could not be read at start) the first end of editing writes.
    void noLastNamesTheFirstEndOfEditingWrites_data() {
        QTest::addColumn<bool>("spanish");
        QTest::newRow("en") << false;
        QTest::newRow("es") << true;
    }
    void noLastNamesTheFirstEndOfEditingWrites() {
        QFETCH(bool, spanish);
        PanelHarness h;
        QVERIFY(h.ctl({"fail", "mxnm", "get", "what"}));
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(!p.lastNames().has_value());
        QVERIFY(h.ctl({"fail", "mxnm", "off"}));

        QVERIFY(beginEditing(h, 0));
        pressReturn(h, 0);
        const auto writes = panelWrites(h, setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(asStrings(writes[0].at("value")), asStrings(sixteen()));
        QCOMPARE(p.status()->text(), saved(spanish));

        // Read back after the write: in step again.
        pressReturn(h, 0);
        QCOMPARE(panelWrites(h, setup).size(), std::size_t{1});
    }

    // When the driver does not report back the 16 names just written, every later end of editing
    // writes again and says so, even without a change.
    void aDriverThatReportsOtherNamesIsWrittenAgain_data() {
        QTest::addColumn<QStringList>("driverctl");
        QTest::addColumn<QString>("typed");
        QTest::newRow("altered name")
            << QStringList{"answer", "mxnm",
                           QString::fromStdString(namesJson(sixteen({"Mine (2)"})))}
            << "Mine";
        QTest::newRow("fewer entries") << QStringList{"answer", "mxnm", R"(["Mine"])"} << "Mine";
        // The 16 just written, and one more: the whole answer is compared, not its first 16.
        Names seventeen = sixteen({"Mine"});
        seventeen.emplace_back("Extra");
        QTest::newRow("more entries")
            << QStringList{"answer", "mxnm", QString::fromStdString(namesJson(seventeen))}
            << "Mine";
        // Not a string: unequal even to the empty name the field shows for it.
        QTest::newRow("a name that is not a string")
            << QStringList{"answer", "mxnm",
                           R"([{"i32":1},"","","","","","","","","","","","","","",""])"}
            << "";
    }
    void aDriverThatReportsOtherNamesIsWrittenAgain() {
        QFETCH(QStringList, driverctl);
        QFETCH(QString, typed);
        PanelHarness h;
        std::vector<std::string> args;
        for (const QString& arg : driverctl) {
            args.push_back(arg.toStdString());
        }
        QVERIFY(h.ctl(args));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();

        QVERIFY(beginEditing(h, 0));
        p.nameField(0)->setText(typed);
        for (std::size_t round = 1; round <= 3; ++round) {
            p.status()->clear();
            pressReturn(h, 0);
            const auto writes = panelWrites(h, setup);
            QCOMPARE(writes.size(), round);
            QCOMPARE(asStrings(writes.back().at("value")),
                     asStrings(sixteen({typed.toStdString()})));
            QCOMPARE(p.status()->text(), saved(false));
        }
    }

    // A refused write names the status as a signed 32-bit number; the fields keep the user's
    // text and the next end of editing tries again.
    void aRefusedWriteShowsTheStatus_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("en, four characters") << false << "!dat"
                                             << "Couldn't save the names (error 560226676).";
        QTest::newRow("en, negative") << false << "-50"
                                      << "Couldn't save the names (error -50).";
        QTest::newRow("es, four characters")
            << true << "nope"
            << "No se pudieron guardar los nombres (error 1852797029).";
        QTest::newRow("es, most negative")
            << true << "-2147483648"
            << "No se pudieron guardar los nombres (error -2147483648).";
    }
    void aRefusedWriteShowsTheStatus() {
        QFETCH(bool, spanish);
        QFETCH(QString, status);
        QFETCH(QString, message);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        QVERIFY(h.ctl({"fail", "mxnm", "set", status.toStdString()}));
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(beginEditing(h, 0));
        p.nameField(0)->setText(" New name ");
        pressReturn(h, 0);

        auto writes = panelWrites(h, setup);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(asStrings(writes[0].at("value")), asStrings(sixteen({"New name"})));
        QCOMPARE(p.status()->text(), message);
        QCOMPARE(p.nameField(0)->text(), QString(" New name "));
        QCOMPARE(driverName(h, 1), QString("Voice"));
        QVERIFY(p.lastNames().has_value());

        p.status()->clear();
        pressReturn(h, 0);
        QCOMPARE(panelWrites(h, setup).size(), std::size_t{2});
        QCOMPARE(p.status()->text(), message);

        QVERIFY(h.ctl({"fail", "mxnm", "off"}));
        pressReturn(h, 0);
        QCOMPARE(panelWrites(h, setup).size(), std::size_t{3});
        QCOMPARE(p.status()->text(), saved(spanish));
        QCOMPARE(driverName(h, 1), QString("New name"));
    }

    // A control character in a name would run as an escape sequence wherever the name is listed:
    // the driver refuses the name as it refuses any it does not take, and the panel says so.
    void aNameWithAControlCharacterIsRefused_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("typed");
        QTest::newRow("ESC, channel 1") << 0 << QString::fromUtf8("red\x1B[31m");
        QTest::newRow("C1's CSI, channel 16") << 15
                                              << QString::fromUtf8(
                                                     "red\xC2\x9B"
                                                     "31m");
    }
    void aNameWithAControlCharacterIsRefused() {
        QFETCH(int, channel);
        QFETCH(QString, typed);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        h.launch(languageOf(false));
        auto& p = *h.probe;
        QVERIFY(beginEditing(h, channel));
        p.nameField(channel)->setText(typed);
        pressReturn(h, channel);
        QCOMPARE(p.status()->text(), QString("Couldn't save the names (error 560226676)."));
        QCOMPARE(p.nameField(channel)->text(), typed);
        QCOMPARE(driverName(h, 1), QString("Voice"));
        QCOMPARE(driverName(h, 16), QString(""));
    }

    // An alert opening, another window taking the focus, Quit and closing the window do not end
    // the editing: nothing is written, and the field goes on being edited where it can.
    void editingGoesOnThroughWhatHappensOutsideTheWindow_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("the About box") << "about" << true;
        QTest::newRow("the uninstall confirmation") << "uninstall" << true;
        QTest::newRow("another window") << "window" << true;
        QTest::newRow("quit by its shortcut") << "quit" << false;
        QTest::newRow("the window closed") << "close" << false;
    }
    void editingGoesOnThroughWhatHappensOutsideTheWindow() {
        QFETCH(QString, what);
        QFETCH(bool, goesOn);
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson({"Voice"})}));
        h.launch();
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QLineEdit* field = p.nameField(0);
        QVERIFY(beginEditing(h, 0));
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, " two");

        // Answers the alert once it is open: the About box's one button, the confirmation's
        // second (Cancel).
        bool alertSeen = false;
        const auto answer = [&](QMessageBox& box) {
            alertSeen = panelWrites(h, setup).empty();
            QAbstractButton* choice = box.buttons().first();
            for (QAbstractButton* button : box.buttons()) {
                if (box.buttonRole(button) == QMessageBox::RejectRole) {
                    choice = button;
                }
            }
            choice->click();
            return false;
        };
        QWidget other;
        if (what == "about" || what == "uninstall") {
            const AlertWatcher watch(answer);
            what == "about" ? h.app->about() : h.app->uninstall();
            QVERIFY(alertSeen);
        } else if (what == "window") {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(panelWrites(h, setup).empty());
            other.hide();
        } else if (what == "quit") {
            QCOMPARE(
                runApplication([field] { QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier); }),
                0);
        } else {
            QCOMPARE(runApplication([&p] { p.win()->close(); }), 0);
        }

        QVERIFY(panelWrites(h, setup).empty());
        QCOMPARE(p.status()->text(), QString());
        QCOMPARE(field->text(), QString("Voice two"));
        if (goesOn) {
            p.win()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(p.win()));
            QTRY_VERIFY(field->hasFocus());
            pressReturn(h, 0);
            const auto writes = panelWrites(h, setup);
            QCOMPARE(writes.size(), std::size_t{1});
            QCOMPARE(asStrings(writes[0].at("value")), asStrings(sixteen({"Voice two"})));
        }
    }

    // When the names could not be read, ending an edit reads them first: still unreadable,
    // nothing is written and the read's status is shown; readable, the fields the user did not
    // touch take the driver's names, so no channel's name is erased.
    void unreadableNamesAreNeverWrittenOver_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("atSave");
        QTest::addColumn<QString>("message");
        QTest::newRow("en, still unreadable")
            << false << 2 << QStringList{"fail", "mxnm", "get", "what"}
            << "Couldn't save the names (error 2003329396).";
        QTest::newRow("es, still unreadable, channel 16")
            << true << 15 << QStringList{"fail", "mxnm", "get", "-50"}
            << "No se pudieron guardar los nombres (error -50).";
        QTest::newRow("en, not an array") << false << 2 << QStringList{"answer", "mxnm", "7"}
                                          << "Couldn't save the names (error 560226676).";
        QTest::newRow("en, readable again")
            << false << 2 << QStringList{"fail", "mxnm", "off"} << "Names saved.";
        QTest::newRow("es, readable again, channel 16")
            << true << 15 << QStringList{"fail", "mxnm", "off"} << "Nombres guardados.";
    }
    void unreadableNamesAreNeverWrittenOver() {
        QFETCH(bool, spanish);
        QFETCH(int, channel);
        QFETCH(QStringList, atSave);
        QFETCH(QString, message);
        const Names before = sixteen({"Voice", "Guitar", "", "Drums"});
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(before)}));
        QVERIFY(h.ctl({"fail", "mxnm", "get", "what"}));
        h.launch(languageOf(spanish));
        auto& p = *h.probe;
        const std::size_t setup = h.writesOf("mxnm").size();
        QVERIFY(!p.lastNames().has_value());
        QCOMPARE(p.nameField(0)->text(), QString());
        QVERIFY(h.ctl({"fail", "mxnm", "off"}));
        std::vector<std::string> args;
        for (const QString& arg : atSave) {
            args.push_back(arg.toStdString());
        }
        QVERIFY(h.ctl(args));

        QVERIFY(beginEditing(h, channel));
        QTest::keyClicks(p.nameField(channel), "Mic");
        pressReturn(h, channel);

        QCOMPARE(p.status()->text(), message);
        const auto writes = panelWrites(h, setup);
        Names after = before;
        if (message == saved(spanish)) {
            after[static_cast<std::size_t>(channel)] = "Mic";
            QCOMPARE(writes.size(), std::size_t{1});
            QCOMPARE(asStrings(writes[0].at("value")), asStrings(after));
            QCOMPARE(p.nameField(0)->text(), QString("Voice"));
            QCOMPARE(p.nameField(3)->text(), QString("Drums"));
        } else {
            QVERIFY(writes.empty());
            QCOMPARE(p.nameField(0)->text(), QString());
        }
        QCOMPARE(p.nameField(channel)->text(), QString("Mic"));
        for (int number = 1; number <= kChannels; ++number) {
            QCOMPARE(driverName(h, number),
                     QString::fromStdString(after[static_cast<std::size_t>(number - 1)]));
        }
    }

    // A name longer than its field shows its beginning whenever the field is not being edited:
    // as loaded, and after an edit that ended with the cursor at its end.
    void aLongNameShowsItsBeginning_data() {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel 1") << 0;
        QTest::newRow("channel 16") << 15;
    }
    void aLongNameShowsItsBeginning() {
        QFETCH(int, channel);
        const std::string longName =
            "Interview microphone for the Thursday evening broadcast, left";
        Names names = sixteen();
        names[static_cast<std::size_t>(channel)] = longName;
        PanelHarness h;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(names)}));
        h.launch();
        auto& p = *h.probe;
        QLineEdit* field = p.nameField(channel);
        QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) > field->width());
        QCOMPARE(field->cursorPosition(), 0);

        QVERIFY(beginEditing(h, channel));
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, " side");
        QCOMPARE(field->cursorPosition(), static_cast<int>(longName.size()) + 5);
        QTest::mouseClick(p.win()->centralWidget(), Qt::LeftButton, {}, kEmptySpot);
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->cursorPosition(), 0);

        // A name changed elsewhere shows from its beginning too.
        names[static_cast<std::size_t>(channel)] = "Renamed elsewhere: " + longName;
        QVERIFY(h.ctl({"set", "plugin", "mxnm", namesJson(names)}));
        h.app->tickSlow();
        QCOMPARE(field->text(), QString::fromStdString(names[static_cast<std::size_t>(channel)]));
        QCOMPARE(field->cursorPosition(), 0);
    }

    void driverAbsentNothingHappens() {
        PanelHarness h;
        QVERIFY(h.ctl({"driver", "remove"}));
        h.launch();
        auto& p = *h.probe;
        const QString notFound = p.status()->text();
        QVERIFY(!notFound.isEmpty());
        p.nameField(0)->setText("Typed");
        h.app->controlTextDidEndEditing(p.nameField(0));
        QVERIFY(h.driver.writes().empty());
        QCOMPARE(p.status()->text(), notFound);
        QCOMPARE(p.nameField(0)->text(), QString("Typed"));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::NamesTest)
#include "names_test.moc"
