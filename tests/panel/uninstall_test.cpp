// The uninstall flow with a recording runner: nothing is ever run as administrator here.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "maintenance/uninstall_command.h"
#include "panel_harness.h"
#include "platform/admin_runner.h"
#include "platform/bundle_path.h"
#include "platform/home_directory.h"

namespace tavrin {
namespace {

Language languageOf(bool spanish) {
    return spanish ? Language::Spanish : Language::English;
}

struct Shown {
    QString kind;  // "inform" or "confirm"
    QStringList texts;
    bool windowVisible;
};

// Alerts answered by the test: the confirmation gets `accept`, every alert is recorded.
class RecordingAlerts final : public Alerts {
  public:
    RecordingAlerts(std::vector<Shown>& log, bool answer) : shown(log), accept(answer) {}
    void inform(QWidget* parent, const QString& message, const QString& informative) override {
        shown.push_back(
            {"inform", {message, informative}, parent != nullptr && parent->isVisible()});
    }
    bool confirm(QWidget* parent, const QString& message, const QString& informative,
                 const QString& acceptTitle, const QString& rejectTitle) override {
        shown.push_back({"confirm",
                         {message, informative, acceptTitle, rejectTitle},
                         parent != nullptr && parent->isVisible()});
        return accept;
    }

  private:
    std::vector<Shown>& shown;
    bool accept;
};

struct Run {
    std::string shellCommand;
    std::string appleScriptSource;
};

// Records what it was asked to run and answers `succeed`.
class RecordingRunner final : public platform::AdminRunner {
  public:
    RecordingRunner(std::vector<Run>& log, bool answer) : runs(log), succeed(answer) {}
    bool run(const std::string& shellCommand, const std::string& appleScriptSource) override {
        runs.push_back({shellCommand, appleScriptSource});
        return succeed;
    }

  private:
    std::vector<Run>& runs;
    bool succeed;
};

const QString kQuestion[] = {"Uninstall Tavrin?", QString::fromUtf8("¿Desinstalar Tavrin?")};
const QString kWarning[] = {
    "This removes the driver (all 16 channels), this app and the Quenby plugin, and restarts the "
    "Mac's audio (a few seconds of silence). Ostrel stays: it comes with Harlix.\n\nThe Mac will "
    "ask for your password.",
    QString::fromUtf8(
        "Se quitan el driver (los 16 canales), esta app y el plugin Quenby, y se reinicia el "
        "audio del Mac (unos segundos sin sonido). Ostrel se queda: va con Harlix.\n\nEl Mac te "
        "pedirá tu contraseña.")};
const QString kAccept[] = {"Uninstall", "Desinstalar"};
const QString kReject[] = {"Cancel", "Cancelar"};

QStringList confirmation(bool spanish) {
    const int l = spanish ? 1 : 0;
    return {kQuestion[l], kWarning[l], kAccept[l], kReject[l]};
}

// $HOME for one test, put back afterwards.
class HomeForTest {
  public:
    explicit HomeForTest(const QByteArray& home) : saved(qgetenv("HOME")) { qputenv("HOME", home); }
    ~HomeForTest() { qputenv("HOME", saved); }
    HomeForTest(const HomeForTest&) = delete;
    HomeForTest& operator=(const HomeForTest&) = delete;

  private:
    QByteArray saved;
};

}  // namespace

class UninstallTest : public QObject {
    Q_OBJECT

  private slots:
    void cancelInTheConfirmationDoesNothing_data() { languageRows(); }
    void cancelInTheConfirmationDoesNothing() {
        QFETCH(bool, spanish);
        PanelHarness h;
        h.launch(languageOf(spanish));
        std::vector<Shown> shown;
        std::vector<Run> runs;
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown, false));
        h.app->setAdminRunner(std::make_unique<RecordingRunner>(runs, true));

        // Chosen from the application menu, as the user does.
        QMenu* application = h.probe->win()->menuBar()->actions().at(0)->menu();
        const QString title =
            QString::fromUtf8(spanish ? "Desinstalar Tavrin\u2026" : "Uninstall Tavrin\u2026");
        QAction* uninstallItem = nullptr;
        for (QAction* action : application->actions()) {
            if (action->text() == title) {
                uninstallItem = action;
            }
        }
        QVERIFY(uninstallItem != nullptr);
        uninstallItem->trigger();

        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].kind, QString("confirm"));
        QCOMPARE(shown[0].texts, confirmation(spanish));
        QVERIFY(runs.empty());
        QCOMPARE(h.probe->status()->text(), QString());
        QVERIFY(h.probe->win()->isVisible());
    }

    // The runner is handed the command built from this user's home directory and the running
    // program's own path, and its script form; a failed run only says so.
    void aFailedRunCancels_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Uninstall cancelled.";
        QTest::newRow("es") << true << QString::fromUtf8("Desinstalación cancelada.");
    }
    void aFailedRunCancels() {
        QFETCH(bool, spanish);
        QFETCH(QString, message);
        const HomeForTest home("/home/o'neil \"q\"");
        PanelHarness h;
        h.launch(languageOf(spanish));
        std::vector<Shown> shown;
        std::vector<Run> runs;
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown, true));
        h.app->setAdminRunner(std::make_unique<RecordingRunner>(runs, false));
        h.app->uninstall();

        QCOMPARE(runs.size(), std::size_t{1});
        const std::string expected =
            maintenance::uninstallCommand(platform::homeDirectory(), platform::bundlePath());
        QCOMPARE(runs[0].shellCommand, expected);
        QCOMPARE(runs[0].shellCommand,
                 maintenance::uninstallCommand("/home/o'neil \"q\"", platform::bundlePath()));
        QVERIFY(!platform::bundlePath().empty());
        QCOMPARE(runs[0].appleScriptSource, maintenance::appleScriptSource(expected));

        QCOMPARE(h.probe->status()->text(), message);
        QCOMPARE(shown.size(), std::size_t{1});  // the confirmation only
        QVERIFY(h.probe->win()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(h.probe->win()->isVisible());
    }

    // After a successful run the final alert is shown, with the window still there, and then the
    // event loop ends.
    void aSuccessfulRunSaysSoAndEndsTheProgram_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        QTest::newRow("en") << false << "Tavrin uninstalled."
                            << "If an app still shows the channels, restart it (or restart the "
                               "Mac).";
        QTest::newRow("es") << true << "Tavrin desinstalado."
                            << QString::fromUtf8(
                                   "Si algún programa aún muestra los canales, "
                                   "reinícialo (o reinicia el Mac).");
    }
    void aSuccessfulRunSaysSoAndEndsTheProgram() {
        QFETCH(bool, spanish);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        PanelHarness h;
        h.launch(languageOf(spanish));
        std::vector<Shown> shown;
        std::vector<Run> runs;
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown, true));
        h.app->setAdminRunner(std::make_unique<RecordingRunner>(runs, true));

        QCOMPARE(runApplication([&h] { h.app->uninstall(); }), 0);
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[1].kind, QString("inform"));
        QCOMPARE(shown[1].texts, (QStringList{message, advice}));
        QVERIFY(shown[1].windowVisible);
        QCOMPARE(h.probe->status()->text(), QString());
    }

    // The desktop's confirmation: a warning whose default button is "Uninstall"; only that button
    // goes on.
    void theConfirmationAlert_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("accept");
        QTest::newRow("en, Uninstall") << false << true;
        QTest::newRow("en, Cancel") << false << false;
        QTest::newRow("es, Desinstalar") << true << true;
        QTest::newRow("es, Cancelar") << true << false;
    }
    void theConfirmationAlert() {
        QFETCH(bool, spanish);
        QFETCH(bool, accept);
        PanelHarness h;
        h.launch(languageOf(spanish));
        std::vector<Run> runs;
        h.app->setAdminRunner(std::make_unique<RecordingRunner>(runs, false));

        struct Seen {
            bool open = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList texts;
            QStringList buttons;
            QString defaultButton;
        } seen;
        const QString choice = (accept ? kAccept : kReject)[spanish ? 1 : 0];
        {
            const AlertWatcher watch([&](QMessageBox& box) {
                seen.open = true;
                seen.icon = box.icon();
                seen.texts = {box.text(), box.informativeText()};
                QAbstractButton* chosen = nullptr;
                for (QAbstractButton* button : box.buttons()) {
                    seen.buttons << button->text();
                    if (button->text() == choice) {
                        chosen = button;
                    }
                }
                if (box.defaultButton() != nullptr) {
                    seen.defaultButton = box.defaultButton()->text();
                }
                if (chosen != nullptr) {
                    chosen->click();
                } else {
                    box.reject();
                }
                return false;
            });
            h.app->uninstall();
        }

        QVERIFY(seen.open);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        const QStringList expected = confirmation(spanish);
        QCOMPARE(seen.texts, expected.mid(0, 2));
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(expected[2]));
        QVERIFY(seen.buttons.contains(expected[3]));
        QCOMPARE(seen.defaultButton, expected[2]);
        QCOMPARE(runs.size(), std::size_t{accept ? 1U : 0U});
        QCOMPARE(h.probe->status()->text(),
                 accept ? QString::fromUtf8(spanish ? "Desinstalación cancelada."
                                                    : "Uninstall cancelled.")
                        : QString());
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::UninstallTest)
#include "uninstall_test.moc"
