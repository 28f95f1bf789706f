#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/mx_app.h"
#include "platform/hal/socket_client.h"
#include "platform/hal/socket_path.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tavrin::MxApp delegate(
        std::make_unique<tavrin::hal::SocketClient>(tavrin::hal::defaultSocketPath()));
    QApplication::setQuitOnLastWindowClosed(
        tavrin::MxApp::applicationShouldTerminateAfterLastWindowClosed());
    QTimer::singleShot(0, &delegate, &tavrin::MxApp::applicationDidFinishLaunching);
    QApplication::exec();
    return 0;
}
