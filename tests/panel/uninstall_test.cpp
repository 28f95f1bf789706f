// The uninstall flow with a recording runner and a stand-in for what is installed: nothing is ever
// run as administrator here, and no driver but the test's own is ever stopped.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "maintenance/installation.h"
#include "maintenance/uninstall_command.h"
#include "panel_harness.h"
#include "platform/admin_runner.h"

namespace tavrin {
namespace {

Language languageOf(bool spanish) {
    return spanish ? Language::Spanish : Language::English;
}

// One alert as it was asked for. `texts` keeps the arguments in call order: two entries for
// "inform" (message, informative), four for "confirm" (then the accept and reject titles), so one
// list comparison checks wording and button titles together.
struct Shown {
    QString kind;  // "inform" or "confirm"
    QStringList texts;
    // Taken at the moment of the call, because a check made after the program has ended could no
    // longer tell whether the window was there; a null parent counts as not visible.
    bool windowVisible;
};

// Alerts answered by the test: the confirmation gets `accept`, every alert is recorded.
class RecordingAlerts final : public Alerts {
  public:
    // The log is held by reference and belongs to the caller, so the entries stay readable from
    // the test after the panel has taken ownership of this object.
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

// Records what it was asked to run and answers `outcome`.
class RecordingRunner final : public platform::AdminRunner {
  public:
    RecordingRunner(std::vector<Run>& log, platform::AdminOutcome answer)
        : runs(log), outcome(answer) {}
    platform::AdminOutcome run(const std::string& shellCommand,
                               const std::string& appleScriptSource) override {
        // Recorded before the answer is given, so a refused or failed run leaves an entry too.
        runs.push_back({shellCommand, appleScriptSource});
        return outcome;
    }

  private:
    std::vector<Run>& runs;
    platform::AdminOutcome outcome;
};

// What the uninstall finds: a given plan, what is left after the run, and whether the driver
// stops. Records the order of what it was asked.
class StandInInstallation final : public maintenance::Installation {
  public:
    // `left` and `driverStops` default to the case where nothing remains and the driver stops, so
    // a test of a successful removal only has to give the plan.
    StandInInstallation(std::vector<std::string>& log, maintenance::UninstallPlan plan,
                        maintenance::Remains left = {}, bool driverStops = true)
        : asked(log), found(std::move(plan)), remaining(std::move(left)), stops(driverStops) {}
    maintenance::UninstallPlan plan() override {
        asked.emplace_back("plan");
        return found;
    }
    maintenance::Remains remains(const maintenance::UninstallPlan& plan) override {
        // The plan's command goes into the entry, which lets a test check that the panel asks
        // about the same plan it was given by plan().
        asked.push_back("remains " + plan.command);
        return remaining;
    }
    platform::AdminOutcome runAsUser(const std::string& command) override {
        // The answer is fixed at kDone, so for a user's own install the result is decided by
        // `remaining` and `stops`.
        asked.push_back("as the user " + command);
        return platform::AdminOutcome::kDone;
    }
    bool stopDriver() override {
        asked.emplace_back("stop");
        return stops;
    }

  private:
    std::vector<std::string>& asked;
    maintenance::UninstallPlan found;
    maintenance::Remains remaining;
    bool stops;
};

// A launched panel whose alerts, administrator runner and installation are the test's own, each
// recording what it was asked.
struct Stage {
    // The panel is launched first, since the methods below replace parts of the running `h.app`.
    // They return the stage for chaining and have to be called before the uninstall starts.
    explicit Stage(Language language) { h.launch(language); }
    // Optional: without this call the panel keeps its real message boxes, which is what
    // theConfirmationAlert relies on.
    Stage& answer(bool accept) {
        h.app->setAlerts(std::make_unique<RecordingAlerts>(shown, accept));
        return *this;
    }
    Stage& runnerSays(platform::AdminOutcome outcome) {
        h.app->setAdminRunner(std::make_unique<RecordingRunner>(runs, outcome));
        return *this;
    }
    // Optional too: without it the panel looks at the real installation of this machine, as the
    // "this machine" row of fromABuildTreeNothingIsRemoved wants, and `asked` stays empty.
    Stage& finds(maintenance::UninstallPlan plan, maintenance::Remains left = {},
                 bool driverStops = true) {
        h.app->setInstallation(std::make_unique<StandInInstallation>(asked, std::move(plan),
                                                                     std::move(left), driverStops));
        return *this;
    }

    // The tests unpack a stage with `auto& [h, shown, runs, asked]`, which goes by declaration
    // order and needs exactly these four members: adding one breaks the build, and swapping two
    // swaps the names. The logs are destroyed before `h`, so the recorders must not be called
    // while the harness is being torn down.
    PanelHarness h;
    std::vector<Shown> shown;
    std::vector<Run> runs;
    std::vector<std::string> asked;
};

// The tests compare what was run with `kPackage.command` itself, not with a literal. They prove
// that the command is passed on unchanged, not that its wording is right.
const maintenance::UninstallPlan kPackage =
    maintenance::packagePlan("/usr/bin/tavrin", "/usr/bin/dpkg");

// The package is still installed and nothing of it was touched. Together with kRefused this is
// what makes the panel report a cancellation instead of a failure.
maintenance::Remains packageLeft() {
    maintenance::Remains left;
    left.package = true;
    left.untouched = true;
    return left;
}

// An install in a prefix of the user's own, removed without the administrator.
const maintenance::UninstallPlan kOwnInstall = maintenance::installPlan(
    "/home/ana/.local", {{"bin/tavrin", "share/tavrin/installed-files"}, {"share/tavrin"}},
    maintenance::Rights::kUser);

// Used by the "mac" rows of the success test. No platform condition guards those rows, so the
// macOS texts are checked wherever this test is built.
const maintenance::UninstallPlan kBundle =
    maintenance::bundlePlan("/Users/ana", "/Applications/Tavrin.app");

// In this and the following arrays index 0 is English and index 1 is Spanish; confirmation() picks
// from all of them with the same index.
const QString kQuestion[] = {"Uninstall Tavrin?", QString::fromUtf8("¿Desinstalar Tavrin?")};
// The macOS warning, as written.
const QString kMacWarning[] = {
    "This removes the driver (all 16 channels), this app and the Quenby plugin, and restarts the "
    "Mac's audio (a few seconds of silence). Ostrel stays: it comes with Harlix.\n\nThe Mac will "
    "ask for your password.",
    QString::fromUtf8(
        "Se quitan el driver (los 16 canales), esta app y el plugin Quenby, y se reinicia el "
        "audio del Mac (unos segundos sin sonido). Ostrel se queda: va con Harlix.\n\nEl Mac te "
        "pedirá tu contraseña.")};
const QString kLinuxWarning[] = {
    "This removes the driver (all 16 channels), this app and tavrin-driverctl, and stops your "
    "tavrin-driverd.\n\nThe system will ask for the administrator's password.",
    QString::fromUtf8("Se quitan el driver (los 16 canales), esta app y tavrin-driverctl, y se "
                      "detiene tu tavrin-driverd.\n\nEl sistema te pedirá la contraseña del "
                      "administrador.")};
// Differs from kLinuxWarning only in the paragraph after the blank line, which speaks of the
// password.
const QString kOwnWarning[] = {
    "This removes the driver (all 16 channels), this app and tavrin-driverctl, and stops your "
    "tavrin-driverd.\n\nNo password is needed: Tavrin is installed in a folder of yours.",
    QString::fromUtf8("Se quitan el driver (los 16 canales), esta app y tavrin-driverctl, y se "
                      "detiene tu tavrin-driverd.\n\nNo hace falta contraseña: Tavrin está "
                      "instalado en una carpeta tuya.")};
// These titles serve twice: as expected text, and in theConfirmationAlert to find the button to
// click.
const QString kAccept[] = {"Uninstall", "Desinstalar"};
const QString kReject[] = {"Cancel", "Cancelar"};

// The confirmation of a removal through the administrator on Linux, or with `warning`.
QStringList confirmation(bool spanish, const QString (&warning)[2] = kLinuxWarning) {
    // The result has the order in which RecordingAlerts::confirm stores its texts, so the two
    // lists can be compared whole. `warning` is a reference to an array of exactly two strings, so
    // an array with a language missing does not compile.
    const int l = spanish ? 1 : 0;
    return {kQuestion[l], warning[l], kAccept[l], kReject[l]};
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus `_data` supplies
// its rows, one run per row. Each run builds its own Stage, so no log or panel state carries over
// from one row to the next.
class UninstallTest : public QObject {
    Q_OBJECT

  private slots:
    void cancelInTheConfirmationDoesNothing_data() { languageRows(); }
    void cancelInTheConfirmationDoesNothing() {
        QFETCH(bool, spanish);
        Stage stage(languageOf(spanish));
        // The runner would answer kDone, so if the panel went on in spite of the "no", the run
        // would show up in `runs`.
        stage.answer(false).runnerSays(platform::AdminOutcome::kDone).finds(kPackage);
        auto& [h, shown, runs, asked] = stage;

        // Chosen from the application menu, as the user does.
        QMenu* application = h.probe->win()->menuBar()->actions().at(0)->menu();
        // The title has to match to the character, including the single ellipsis character at its
        // end, which is not three dots.
        const QString title =
            QString::fromUtf8(spanish ? "Desinstalar Tavrin\u2026" : "Uninstall Tavrin\u2026");
        QAction* uninstallItem = nullptr;
        for (QAction* action : application->actions()) {
            if (action->text() == title) {
                uninstallItem = action;
            }
        }
        // A missing item ends the test here, before the null pointer would be used.
        QVERIFY(uninstallItem != nullptr);
        uninstallItem->trigger();

        // The size is checked before any indexing: a failed QCOMPARE returns from the test, so
        // `shown[0]` is not reached on an empty log. The expected value is a std::size_t because
        // QCOMPARE wants both sides to be of the same type.
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].kind, QString("confirm"));
        QCOMPARE(shown[0].texts, confirmation(spanish));
        QVERIFY(runs.empty());
        // The plan is needed even for a cancelled uninstall, since the confirmation's text depends
        // on it. Neither "remains" nor "stop" may follow.
        QCOMPARE(asked, std::vector<std::string>{"plan"});
        QCOMPARE(h.probe->status()->text(), QString());
        QVERIFY(h.probe->win()->isVisible());
    }

    // The runner is handed the plan's command and its script form; a refused password with
    // nothing removed only says so, and the driver is left running.
    void aRefusedPasswordCancels_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Uninstall cancelled.";
        QTest::newRow("es") << true << QString::fromUtf8("Desinstalación cancelada.");
    }
    void aRefusedPasswordCancels() {
        QFETCH(bool, spanish);
        QFETCH(QString, message);
        Stage stage(languageOf(spanish));
        stage.answer(true)
            .runnerSays(platform::AdminOutcome::kRefused)
            .finds(kPackage, packageLeft());
        auto& [h, shown, runs, asked] = stage;
        h.app->uninstall();

        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].shellCommand, kPackage.command);
        QCOMPARE(runs[0].appleScriptSource, maintenance::appleScriptSource(kPackage.command));
        // What is left is looked up even after a refusal, as that tells a cancellation from a
        // half-done removal; no "stop" comes after it. The extra parentheses keep the macro from
        // splitting the list at its comma.
        QCOMPARE(asked, (std::vector<std::string>{"plan", "remains " + kPackage.command}));

        QCOMPARE(h.probe->status()->text(), message);
        QCOMPARE(shown.size(), std::size_t{1});  // the confirmation only
        QVERIFY(h.probe->win()->isVisible());
        // The window is checked again after the pending events have run, because a close or quit
        // that was only queued would not show in the check above.
        QCoreApplication::processEvents();
        QVERIFY(h.probe->win()->isVisible());
    }

    // Whatever the runner said, what is left decides: the failure says what failed, the driver
    // is left alone while anything of Tavrin is left, and the panel stays open.
    void aFailureSaysWhatFailed_data() {
        QTest::addColumn<bool>("spanish");
        // The outcome travels as an int, which a test column takes without further declaration,
        // and is cast back when the runner is set up.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("left");  // "package", or the paths left
        QTest::addColumn<bool>("driverStops");
        QTest::addColumn<QString>("message");
        const auto failed = static_cast<int>(platform::AdminOutcome::kFailed);
        const auto done = static_cast<int>(platform::AdminOutcome::kDone);
        QTest::newRow("package manager refused")
            << false << failed << QStringList{"package"} << true
            << "Couldn't uninstall Tavrin: the package manager didn't remove the tavrin package.";
        // The runner says kDone here and kFailed in the row above, yet both expect the package
        // message.
        QTest::newRow("package still there, es")
            << true << done << QStringList{"package"} << true
            << QString::fromUtf8(
                   "No se pudo desinstalar Tavrin: el gestor de paquetes no quitó el paquete "
                   "tavrin.");
        // The newline in the path is expected as "?" in the message, so a strange file name cannot
        // break the status text into two lines.
        QTest::newRow("one file")
            << false << failed << QStringList{"/opt/t\nx/bin/tavrin"} << true
            << "Couldn't uninstall Tavrin: /opt/t?x/bin/tavrin is still there.";
        // With several paths left, the first is named and the others are counted: three paths give
        // the first one "y 2 más".
        QTest::newRow("three, es")
            << true << failed << QStringList{"/opt/a b/bin/tavrin", "/opt/a b/x", "/opt/a b/y"}
            << true
            << QString::fromUtf8(
                   "No se pudo desinstalar Tavrin: /opt/a b/bin/tavrin y 2 más siguen ahí.");
        // Nothing is left, so the flow gets as far as stopping the driver, and it is that step
        // that fails. The message therefore says that the files are gone.
        QTest::newRow("the driver still running")
            << false << done << QStringList{} << false
            << "Tavrin's files are removed, but tavrin-driverd is still running: stop it or log "
               "out.";
        QTest::newRow("the driver still running, es")
            << true << done << QStringList{} << false
            << QString::fromUtf8(
                   "Los archivos de Tavrin se quitaron, pero tavrin-driverd sigue en marcha: "
                   "detenlo o cierra la sesión.");
    }
    void aFailureSaysWhatFailed() {
        QFETCH(bool, spanish);
        QFETCH(int, outcome);
        QFETCH(QStringList, left);
        QFETCH(bool, driverStops);
        QFETCH(QString, message);
        maintenance::Remains remains;
        for (const QString& path : left) {
            // "package" is a marker, not a path; the real paths in the rows start with a slash, so
            // the two can't be confused.
            if (path == "package") {
                remains.package = true;
            } else {
                remains.paths.push_back(path.toStdString());
            }
        }
        Stage stage(languageOf(spanish));
        stage.answer(true)
            .runnerSays(static_cast<platform::AdminOutcome>(outcome))
            .finds(kPackage, remains, driverStops);
        auto& [h, shown, runs, asked] = stage;
        h.app->uninstall();

        QCOMPARE(h.probe->status()->text(), message);
        QCOMPARE(shown.size(), std::size_t{1});  // the confirmation only
        // With nothing left the last question is "stop". In the "one file" row it is "remains"
        // with the command, which shows that the flow ended there and did not go on to the driver.
        QCOMPARE(asked.back(),
                 std::string(left.isEmpty() ? "stop" : "remains " + kPackage.command));
        QCoreApplication::processEvents();
        QVERIFY(h.probe->win()->isVisible());

        // The message waits for the user: the driver going, and coming back, leaves it.
        QVERIFY(h.ctl({"driver", "remove"}));
        // The slow tick is called by hand, so the test does not have to wait for it.
        h.app->tickSlow();
        QCOMPARE(h.probe->status()->text(), message);
        // The disabled fader proves that the panel did notice the missing driver; without this
        // check the unchanged message could just mean that nothing had been refreshed.
        QVERIFY(!h.probe->fader(0)->isEnabled());
        QVERIFY(h.ctl({"driver", "install"}));
        h.app->tickSlow();
        QCOMPARE(h.probe->status()->text(), message);
        // Until the user acts.
        QTest::mouseClick(h.probe->muteBtn(15), Qt::LeftButton);
        // Button 15 counts from zero, so it belongs to channel 16. None of the failure messages
        // contains "16", so finding it means that the click replaced the text.
        QVERIFY(h.probe->status()->text().contains("16"));
        QVERIFY(h.probe->status()->text() != message);
    }

    // From a build tree: in the confirmation's place, an alert that says nothing is installed;
    // nothing runs and nothing stops. The machine's own look at this test's program (in the build
    // tree) finds exactly that.
    void fromABuildTreeNothingIsRemoved_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("machines");
        QTest::addColumn<QStringList>("texts");
        const QStringList en{"Nothing to uninstall.",
                             "This Tavrin runs from the folder it was built in: it isn't "
                             "installed, so nothing is removed. Delete the folder when you no "
                             "longer need it."};
        const QStringList es{
            QString::fromUtf8("No hay nada que desinstalar."),
            QString::fromUtf8("Este Tavrin se ejecuta desde la carpeta donde se "
                              "compiló: no está instalado, así que no se quita "
                              "nada. Borra la carpeta cuando ya no la necesites.")};
        QTest::newRow("en") << false << false << en;
        QTest::newRow("es") << true << false << es;
        QTest::newRow("this machine, en") << false << true << en;
    }
    void fromABuildTreeNothingIsRemoved() {
        QFETCH(bool, spanish);
        QFETCH(bool, machines);
        QFETCH(QStringList, texts);
        Stage stage(languageOf(spanish));
        // Acceptance and a successful runner are set up although neither should be used: a flow
        // that wrongly went on would then leave a "confirm" entry or a run behind.
        stage.answer(true).runnerSays(platform::AdminOutcome::kDone);
        if (!machines) {
            stage.finds(maintenance::notInstalledPlan());
        }
        auto& [h, shown, runs, asked] = stage;
        h.app->uninstall();

        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].kind, QString("inform"));
        QCOMPARE(shown[0].texts, texts);
        QVERIFY(runs.empty());
        if (!machines) {
            QCOMPARE(asked, std::vector<std::string>{"plan"});
        }
        QCOMPARE(h.probe->status()->text(), QString());
        QVERIFY(h.probe->win()->isVisible());
        QVERIFY(h.ctl({"state"}));  // the test's driver still answers
    }

    // An install whose list of files is damaged: nothing is asked and nothing runs.
    void anUnreadableListIsAFailure() {
        Stage stage(Language::English);
        stage.answer(true)
            .runnerSays(platform::AdminOutcome::kDone)
            .finds(maintenance::unreadableListPlan("/opt/t\nx/share/tavrin/installed-files"));
        auto& [h, shown, runs, asked] = stage;
        h.app->uninstall();
        QVERIFY(shown.empty());
        QVERIFY(runs.empty());
        // This failure is told in the status text and not in an alert. The newline in the list's
        // path becomes "?", as it does for paths that are left behind.
        QCOMPARE(h.probe->status()->text(),
                 QString("Couldn't uninstall Tavrin: its list of installed files "
                         "(/opt/t?x/share/tavrin/installed-files) can't be read."));
    }

    // After a successful run the driver is stopped, then the final alert is shown, with the
    // window still there, and then the event loop ends. Only the macOS alert speaks of the Mac.
    void aSuccessfulRunSaysSoAndEndsTheProgram_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        QTest::newRow("en") << false << false << "Tavrin uninstalled."
                            << "If an app still shows the channels, restart it.";
        QTest::newRow("es") << true << false << "Tavrin desinstalado."
                            << QString::fromUtf8(
                                   "Si algún programa aún muestra los canales, reinícialo.");
        QTest::newRow("mac, en") << false << true << "Tavrin uninstalled."
                                 << "If an app still shows the channels, restart it (or "
                                    "restart the Mac).";
        QTest::newRow("mac, es") << true << true << "Tavrin desinstalado."
                                 << QString::fromUtf8(
                                        "Si algún programa aún muestra los canales, "
                                        "reinícialo (o reinicia el Mac).");
    }
    void aSuccessfulRunSaysSoAndEndsTheProgram() {
        QFETCH(bool, spanish);
        QFETCH(bool, mac);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        const maintenance::UninstallPlan& plan = mac ? kBundle : kPackage;
        maintenance::Remains remains;
        // The macOS row reports that what is left was not checked. The flow is still expected to
        // announce success, but without asking for the driver to be stopped.
        remains.checked = !mac;
        Stage stage(languageOf(spanish));
        stage.answer(true).runnerSays(platform::AdminOutcome::kDone).finds(plan, remains);
        auto& [h, shown, runs, asked] = stage;

        // The lambda captures `stage` and reaches through it, because before C++20 a structured
        // binding such as `h` can't be captured.
        QCOMPARE(runApplication([&stage] { stage.h.app->uninstall(); }), 0);
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].shellCommand, plan.command);
        QCOMPARE(asked.front(), std::string("plan"));
        // The package flow ends with "stop"; the bundle flow ends with the look at what is left.
        QCOMPARE(asked.back(), std::string(mac ? "remains " + plan.command : "stop"));
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].texts, confirmation(spanish, mac ? kMacWarning : kLinuxWarning));
        QCOMPARE(shown[1].kind, QString("inform"));
        QCOMPARE(shown[1].texts, (QStringList{message, advice}));
        QVERIFY(shown[1].windowVisible);
        QCOMPARE(h.probe->status()->text(), QString());
    }

    // An install in the user's own prefix: the confirmation asks no password, the command runs
    // as the user and never through the administrator runner, and the rest is as ever.
    void aUsersOwnInstallIsRemovedWithoutTheAdministrator_data() { languageRows(); }
    void aUsersOwnInstallIsRemovedWithoutTheAdministrator() {
        QFETCH(bool, spanish);
        Stage stage(languageOf(spanish));
        stage.answer(true).runnerSays(platform::AdminOutcome::kDone).finds(kOwnInstall);
        auto& [h, shown, runs, asked] = stage;

        QCOMPARE(runApplication([&stage] { stage.h.app->uninstall(); }), 0);
        // The administrator runner is in place and would answer kDone, so the empty log means that
        // it was not asked.
        QVERIFY(runs.empty());
        // Here the run itself is logged among the questions, so the whole order can be compared:
        // plan, run, look at what is left, then stop. In the package tests the run goes to the
        // separate `runs` log, and its place among the questions isn't recorded.
        QCOMPARE(asked, (std::vector<std::string>{"plan", "as the user " + kOwnInstall.command,
                                                  "remains " + kOwnInstall.command, "stop"}));
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].texts, confirmation(spanish, kOwnWarning));
        QCOMPARE(shown[1].texts[0],
                 QString::fromUtf8(spanish ? "Tavrin desinstalado." : "Tavrin uninstalled."));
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
        // The desktop's own alerts, watched below.
        Stage stage(languageOf(spanish));
        // answer() is left out on purpose, so `shown` stays empty. The runner refuses, so
        // accepting ends in a cancellation message with the panel still open, and not in the end
        // of the program.
        stage.runnerSays(platform::AdminOutcome::kRefused).finds(kPackage, packageLeft());
        auto& [h, shown, runs, asked] = stage;

        // Filled while the box is open and checked after uninstall() has returned. The checks
        // can't sit in the callback, since a failing QCOMPARE returns from the function it stands
        // in, which there would be the lambda and not the test.
        struct Seen {
            bool open = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList texts;
            QStringList buttons;
            QString defaultButton;
        } seen;
        const QString choice = (accept ? kAccept : kReject)[spanish ? 1 : 0];
        {
            // The watcher has to exist before uninstall() opens the box, because its callback is
            // what answers it; the enclosing block ends its life before the checks start.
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
                    // If no button has the expected title, the box is closed anyway, so a wrong
                    // title fails the checks below and doesn't leave the test waiting for a user.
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
        // Two buttons that include both titles are exactly the expected pair. Their order is not
        // compared, because QMessageBox arranges buttons to suit the platform.
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(expected[2]));
        QVERIFY(seen.buttons.contains(expected[3]));
        QCOMPARE(seen.defaultButton, expected[2]);
        // The unsigned literals matter: a non-constant int inside the braces would be a narrowing
        // conversion to std::size_t.
        QCOMPARE(runs.size(), std::size_t{accept ? 1U : 0U});
        // Both choices end with nothing removed, and the status tells them apart: accepting
        // reaches the refusing runner and reports the cancellation, while Cancel leaves the text
        // empty.
        QCOMPARE(h.probe->status()->text(),
                 accept ? QString::fromUtf8(spanish ? "Desinstalación cancelada."
                                                    : "Uninstall cancelled.")
                        : QString());
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::UninstallTest)
#include "uninstall_test.moc"
