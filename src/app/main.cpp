#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/mx_app.h"
#include "platform/hal/socket_client.h"
#include "platform/hal/socket_path.h"

int main(int argc, char** argv) {
    // The panel wakes 25 times a second, and Qt's own event dispatcher does that with less work
    // than the GLib one; nothing in the panel needs GLib's loop. The dispatcher is chosen as the
    // application is made, and the choice is not passed on to programs the panel starts.
    const bool chooseDispatcher = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (chooseDispatcher) {
        qputenv("QT_NO_GLIB", "1");
    }
    QApplication application(argc, argv);
    if (chooseDispatcher) {
        qunsetenv("QT_NO_GLIB");
    }
    tavrin::MxApp delegate(
        std::make_unique<tavrin::hal::SocketClient>(tavrin::hal::defaultSocketPath()));
    QApplication::setQuitOnLastWindowClosed(
        tavrin::MxApp::applicationShouldTerminateAfterLastWindowClosed());
    QTimer::singleShot(0, &delegate, &tavrin::MxApp::applicationDidFinishLaunching);
    QApplication::exec();
    return 0;
}
