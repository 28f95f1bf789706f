// Removing the driver, the app and the Quenby plug-ins with administrator rights.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/mx_app.h"
#include "maintenance/uninstall_command.h"
#include "platform/admin_runner.h"
#include "platform/bundle_path.h"
#include "platform/home_directory.h"
#include "ui/texts.h"

namespace tavrin {

void MxApp::uninstall() {
    using ui::pick;
    namespace text = ui::text;
    if (!alerts->confirm(win.get(), pick(text::kUninstallQuestion), pick(text::kUninstallWarning),
                         pick(text::kUninstallConfirm), pick(text::kCancel))) {
        return;
    }
    const std::string command =
        maintenance::uninstallCommand(platform::homeDirectory(), platform::bundlePath());
    // Blocks until the password request is answered and the command has run; the panel's timers
    // wait meanwhile.
    if (!adminRunner->run(command, maintenance::appleScriptSource(command))) {
        setStatus(pick(text::kUninstallCancelled));
        return;
    }
    alerts->inform(win.get(), pick(text::kUninstalled), pick(text::kUninstalledAdvice));
    QApplication::quit();
}

}  // namespace tavrin
