/*
 * Builds the application and its delegate over the driver's socket, then hands control to the
 * event loop.
 */
#include <QApplication>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/mx_app.h"
#include "app/toolkit_choices.h"
#include "contract/socket_client.h"
#include "contract/socket_path.h"

int main(int argc, char** argv) {
    // The toolkit reads these as the application is made, and only then.
    std::optional<tavrin::app::ScopedToolkitChoices> choices(std::in_place);
    QApplication application(argc, argv);
    choices.reset();
    // Declared after `application`, so destroyed before it: widgets must not outlive the
    // QApplication.
    tavrin::MxApp delegate(
        std::make_unique<tavrin::hal::SocketClient>(tavrin::hal::defaultSocketPath()));
    QApplication::setQuitOnLastWindowClosed(
        tavrin::MxApp::applicationShouldTerminateAfterLastWindowClosed());
    // The zero timer fires only once exec() is running, so the launch happens inside the event
    // loop.
    QTimer::singleShot(0, &delegate, &tavrin::MxApp::applicationDidFinishLaunching);
    QApplication::exec();
    return 0;
}
