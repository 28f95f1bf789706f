// Removing Tavrin as this platform installed it: with administrator rights, or with the user's own
// where everything to remove is the user's.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/mx_app.h"
#include "maintenance/installation.h"
#include "maintenance/uninstall_command.h"
#include "maintenance/uninstall_plan.h"
#include "platform/admin_runner.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

// What is still there, as one line: the package, or the first path left and how many more.
QString failureText(const maintenance::Remains& remains) {
    using ui::pick;
    namespace text = ui::text;
    if (remains.package || remains.paths.empty()) {
        return pick(text::kUninstallPackageFailed);
    }
    const std::string first = maintenance::displayPath(remains.paths.front());
    if (remains.paths.size() == 1) {
        return QString::asprintf(pick(text::kUninstallFileFailed), first.c_str());
    }
    return QString::asprintf(pick(text::kUninstallFilesFailed), first.c_str(),
                             static_cast<int>(remains.paths.size() - 1));
}

// The confirmation's warning: the written one for the macOS removal; on Linux what is removed
// there, and whether a password is asked.
const ui::Text& warningFor(const maintenance::UninstallPlan& plan) {
    if (plan.origin == maintenance::Origin::kBundle) {
        return ui::text::kUninstallWarning;
    }
    return plan.rights == maintenance::Rights::kUser ? ui::text::kUninstallWarningLinuxOwn
                                                     : ui::text::kUninstallWarningLinux;
}

const ui::Text& adviceFor(const maintenance::UninstallPlan& plan) {
    return plan.origin == maintenance::Origin::kBundle ? ui::text::kUninstalledAdvice
                                                       : ui::text::kUninstalledAdviceLinux;
}

}  // namespace

void MxApp::uninstall() {
    using ui::pick;
    namespace text = ui::text;
    using maintenance::Origin;
    const maintenance::UninstallPlan plan = installation->plan();
    if (plan.origin == Origin::kNotInstalled) {
        alerts->inform(win.get(), pick(text::kNothingInstalled),
                       pick(text::kNothingInstalledAdvice));
        return;
    }
    if (plan.origin == Origin::kUnreadableList) {
        const std::string list = maintenance::displayPath(plan.files.front());
        holdStatus(QString::asprintf(pick(text::kUninstallListUnreadable), list.c_str()));
        return;
    }
    if (!alerts->confirm(win.get(), pick(text::kUninstallQuestion), pick(warningFor(plan)),
                         pick(text::kUninstallConfirm), pick(text::kCancel))) {
        return;
    }
    // Blocks until the password request, where there is one, is answered and the command has run;
    // the panel's timers wait meanwhile.
    const platform::AdminOutcome outcome =
        plan.rights == maintenance::Rights::kUser
            ? installation->runAsUser(plan.command)
            : adminRunner->run(plan.command, maintenance::appleScriptSource(plan.command));
    // What is still there decides, not what the command said of itself.
    const maintenance::Remains remains = installation->remains(plan);
    switch (maintenance::verdictOf(outcome, remains)) {
        case maintenance::Verdict::kCancelled:
            setStatus(pick(text::kUninstallCancelled));
            return;
        case maintenance::Verdict::kFailed:
            holdStatus(failureText(remains));
            return;
        case maintenance::Verdict::kRemoved:
            break;
    }
    // The driver goes once its files have: a refused password or a refused removal leaves the
    // channels as they were.
    if (plan.stopsDriver && !installation->stopDriver()) {
        holdStatus(pick(text::kUninstallDriverRunning));
        return;
    }
    alerts->inform(win.get(), pick(text::kUninstalled), pick(adviceFor(plan)));
    QApplication::quit();
}

}  // namespace tavrin
