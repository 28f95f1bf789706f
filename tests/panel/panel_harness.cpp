/*
 * Builds a panel on a real driver process and gives tests the means to steer it. The harness
 * constructor starts the driver, and launch() then connects the panel to its socket, so driver
 * setup goes between the two. Free helpers deal with what needs a live event loop: modal alerts,
 * keyboard focus and a time-limited run.
 */
#include "panel_harness.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include "contract/socket_client.h"

namespace tavrin {

PanelHarness::PanelHarness(std::vector<std::string> driverArgs) : driver(std::move(driverArgs)) {}

PanelHarness::~PanelHarness() = default;

void PanelHarness::launch(Language language) {
    qputenv("LANGUAGE", language == Language::Spanish ? "es_ES" : "en_US");
    std::unique_ptr<hal::PropertyCalls> calls =
        std::make_unique<hal::SocketClient>(driver.socketPath(), bound);
    if (wrapCalls) {
        calls = wrapCalls(std::move(calls));
    }
    app = std::make_unique<MxApp>(std::move(calls));
    // Captures the harness, not a time, so each reading sees what advance() has added since.
    app->setClock([this] { return clock; });
    probe = std::make_unique<MxAppProbe>(MxAppProbe{*app});
    app->applicationDidFinishLaunching();
    probe->fast()->stop();
    probe->slow()->stop();
}

bool PanelHarness::ctl(const std::vector<std::string>& args) {
    return driver.ctl(args) == 0;
}

std::vector<nlohmann::json> PanelHarness::writesOf(const std::string& selector) const {
    std::vector<nlohmann::json> found;
    for (auto& write : driver.writes()) {
        if (write.value("selector", "") == selector) {
            found.push_back(std::move(write));
        }
    }
    return found;
}

nlohmann::json PanelHarness::channelState(int number) const {
    // Channels count from 1: number 1 reads index 0, while 0 wraps to a huge index and at()
    // throws.
    return driver.state().at("channels").at(static_cast<std::size_t>(number - 1));
}

AlertWatcher::AlertWatcher(std::function<bool(QMessageBox& alert)> answer) {
    // Polled: the alert runs its own event loop inside the call that opened it, and the test
    // has no other way in while it is open.
    QObject::connect(&timer, &QTimer::timeout, [this, answer = std::move(answer)] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Another modal widget, or an alert still without buttons, is left for the next poll.
        if (alert == nullptr || alert->buttons().isEmpty()) {
            return;
        }
        // Stopped while the answer runs: it may wait for events itself.
        timer.stop();
        if (answer(*alert)) {
            timer.start();
        }
    });
    timer.start(std::chrono::milliseconds(10));
}

bool beginEditing(PanelHarness& h, int channel) {
    QMainWindow* win = h.probe->win();
    win->activateWindow();
    if (!QTest::qWaitForWindowActive(win)) {
        return false;
    }
    QLineEdit* field = h.probe->nameField(channel);
    // With the mouse reason QLineEdit doesn't select its text, as it would on Tab, so typing won't
    // replace the name.
    field->setFocus(Qt::MouseFocusReason);
    return QTest::qWaitFor([field] { return field->hasFocus(); });
}

int runApplication(const std::function<void()>& start) {
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    late.start(std::chrono::seconds(20));
    // Queued, so start runs inside exec(); a quit requested before the loop began would be lost.
    QTimer::singleShot(0, start);
    return QApplication::exec();
}

void languageRows() {
    QTest::addColumn<bool>("spanish");
    QTest::newRow("en") << false;
    QTest::newRow("es") << true;
}

}  // namespace tavrin
