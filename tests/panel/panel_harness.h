// A launched panel against a real tavrin-driverd: MxApp with its window, on a private socket, its
// timers stopped so that each test drives the ticks itself, and its clock in the test's hands.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mx_app.h"
#include "driver_process.h"
#include "panel/announcer.h"
#include "panel/mx_fader.h"
#include "panel/mx_meter.h"

namespace tavrin {

// The panel's inner state, for tests only.
struct MxAppProbe {
    MxApp& app;

    QMainWindow* win() const { return app.win.get(); }
    QLabel* status() const { return app.status; }
    QCheckBox* shown(int i) const { return app.shown.at(static_cast<std::size_t>(i)); }
    QLineEdit* nameField(int i) const { return app.nameField.at(static_cast<std::size_t>(i)); }
    MxMeter* meter(int i) const { return app.meter.at(static_cast<std::size_t>(i)); }
    QLabel* useLabel(int i) const { return app.useLabel.at(static_cast<std::size_t>(i)); }
    QComboBox* ratePop(int i) const { return app.ratePop.at(static_cast<std::size_t>(i)); }
    MxFader* fader(int i) const { return app.fader.at(static_cast<std::size_t>(i)); }
    QLabel* dbLabel(int i) const { return app.dbLabel.at(static_cast<std::size_t>(i)); }
    QPushButton* muteBtn(int i) const { return app.muteBtn.at(static_cast<std::size_t>(i)); }
    bool gainsDirty() const { return app.gainsDirty; }
    const std::optional<MxApp::Clock::time_point>& lastTouch() const { return app.lastTouch; }
    bool mutesDirty() const { return app.mutesDirty; }
    float shownLevel(int i) const { return app.shownLevel.at(static_cast<std::size_t>(i)); }
    hal::ObjectId plugIn() const { return app.plugIn; }
    const std::optional<driver::NameList>& lastNames() const { return app.lastNames; }
    QTimer* fast() const { return app.fast; }
    QTimer* slow() const { return app.slow; }
    QString said() const { return app.announcer->said(); }
    static bool timersHeld() { return MxApp::timersHeld(); }
};

enum class Language { English, Spanish };

class PanelHarness {
  public:
    // Starts the driver; the panel is launched by launch(), so a test can prepare the driver
    // (remove it, fail a property...) before the panel first looks.
    explicit PanelHarness(std::vector<std::string> driverArgs = {});
    ~PanelHarness();
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;
    PanelHarness(PanelHarness&&) = delete;
    PanelHarness& operator=(PanelHarness&&) = delete;

    void launch(Language language = Language::English);

    // How long the panel waits for each answer of the driver; set before launch(). Generous: a
    // loaded machine (sanitizers, parallel tests) must not look like a stalled driver. The stall
    // behaviour itself is tested with the real bound in the transport tests.
    std::chrono::milliseconds bound{std::chrono::seconds(2)};

    // Set before launch() to put something between the panel and its driver: a driver that
    // behaves as the stand-in never does.
    std::function<std::unique_ptr<hal::PropertyCalls>(std::unique_ptr<hal::PropertyCalls>)>
        wrapCalls;

    // tavrin-driverctl on this driver; true when it succeeded.
    bool ctl(const std::vector<std::string>& args);
    // The driver's journal of writes of one selector, oldest first.
    std::vector<nlohmann::json> writesOf(const std::string& selector) const;
    nlohmann::json channelState(int number) const;

    // Moves the panel's clock on.
    void advance(std::chrono::milliseconds by) { clock += by; }

    testing::DriverProcess driver;
    std::unique_ptr<MxApp> app;
    std::unique_ptr<MxAppProbe> probe;

  private:
    MxApp::Clock::time_point clock{std::chrono::hours(1)};
};

// While it lives, hands each modal alert that opens, once it has its buttons, to `answer`. The
// answer closes the alert (else the call that opened it never returns) and tells whether more
// alerts are awaited; the watcher stops at the first answer that says no.
class AlertWatcher {
  public:
    explicit AlertWatcher(std::function<bool(QMessageBox& alert)> answer);

  private:
    QTimer timer;
};

// Gives the window the focus and puts the cursor in a name field, as a click into it does.
[[nodiscard]] bool beginEditing(PanelHarness& h, int channel);

// Runs the application's event loop, as main does, until it ends or the time is up (then -1).
int runApplication(const std::function<void()>& start);

// Data rows "en" and "es" with a bool column "spanish".
void languageRows();

}  // namespace tavrin
