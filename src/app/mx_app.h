// MxApp: the panel's one delegate. It holds the window, the 16 strips of controls and all panel
// state, and every action of the panel is one of its methods; the methods live beside their
// subsystem (app/, ui/, panel/, maintenance/).
#pragma once

#include <QObject>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/hal.h"
#include "driver/channels.h"
#include "driver/listening.h"
#include "panel/channel_state.h"
#include "panel/strip_menu_rules.h"
#include "ui/geometry.h"
#include "ui/palette.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QPoint;
class QPushButton;
class QTimer;
class QTranslator;
class QWidget;

namespace tavrin::platform {
class AdminRunner;
}
namespace tavrin::maintenance {
class Installation;
}

namespace tavrin {

class Announcer;
class MxFader;
class MxMeter;
struct MxAppProbe;

// The modal alerts the panel shows, behind a seam so that tests can answer them.
class Alerts {
  public:
    Alerts() = default;
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;
    Alerts(Alerts&&) = delete;
    Alerts& operator=(Alerts&&) = delete;
    virtual ~Alerts() = default;

    // An informational alert with one default button.
    virtual void inform(QWidget* parent, const QString& message, const QString& informative) = 0;
    // A warning with two buttons; true when the first (the default) is chosen.
    virtual bool confirm(QWidget* parent, const QString& message, const QString& informative,
                         const QString& accept, const QString& reject) = 0;
};

class MxApp final : public QObject {
    Q_OBJECT

  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kChannels = driver::kChannels;

    explicit MxApp(std::unique_ptr<hal::PropertyCalls> calls);
    MxApp(const MxApp&) = delete;
    MxApp& operator=(const MxApp&) = delete;
    MxApp(MxApp&&) = delete;
    MxApp& operator=(MxApp&&) = delete;
    ~MxApp() override;

    // Launch (app/launch.cpp).
    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Menu bar and About box (app/menu.cpp).
    void buildMenu();
    void about();

    // Window (ui/window.cpp).
    void buildWindow();
    QLabel* label(const QString& text, const ui::geometry::Frame& frame, double size,
                  const ui::palette::Rgba& colour, QWidget* parent);
    // The order in which Tab visits the strips' controls.
    void chainFocus();

    // Driver presence and refresh (panel/refresh.cpp).
    void reload();
    void tickSlow();

    // Gain and mute (panel/gain_mute.cpp).
    void loadGains();
    void showDb(int channel);
    void faderMoved(MxFader* sender);
    void muteToggled(QAbstractButton* sender);
    void flushGains();

    // Metering (panel/metering.cpp).
    void tickFast();

    // Names (panel/names.cpp).
    void controlTextDidEndEditing(QLineEdit* sender);
    void saveNames();

    // Visibility and sample rate (panel/visibility_rate.cpp).
    void visibleChanged(QCheckBox* sender);
    void rateChanged(QComboBox* sender);

    // A strip's context menu, and the in-use label's programs (panel/strip_menu.cpp).
    void installStripMenus();
    void openStripMenu(int channel, QWidget* control, const QPoint& globalPos);
    void listenChosen(int channel, bool on);
    void outputChosen(int channel, const std::string& output, const QString& shownAs);

    // Uninstall (maintenance/uninstall.cpp).
    void uninstall();

    // Seams for the platform's clock, alerts, administrator rights and what the uninstall finds
    // installed.
    void setClock(std::function<Clock::time_point()> now);
    void setAlerts(std::unique_ptr<Alerts> alerts);
    void setAdminRunner(std::unique_ptr<platform::AdminRunner> runner);
    void setInstallation(std::unique_ptr<maintenance::Installation> installation);

  private:
    friend struct MxAppProbe;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shift+F10 on a strip's control and the tooltip of its state label; true when handled.
    bool stripEvent(QObject* watched, QEvent* event);
    // What the driver says now of the channel's listening and programs, read as a menu or a
    // tooltip opens and never on a tick.
    panel::ChannelFacts channelFacts(int channel);
    std::optional<std::vector<driver::ChannelUser>> usersOf(int channel);
    // Ticks wait while a modal alert or a menu is open or a control tracks the mouse.
    static bool timersHeld();
    bool isBeingEdited(int channel) const;
    // Shows a name the driver reported in a field that is not being edited, from its beginning.
    void showName(int channel, const QString& name);
    // Shows a message on the status line and says it to a screen reader.
    void setStatus(const QString& text);
    // The same for a message the user must act on: no refresh replaces it, only the panel's next
    // message, which comes from something the user did.
    void holdStatus(const QString& text);
    void setMuteTint(int channel, bool muted);
    // What a flush writes: the value of each fader or mute button the user moved, the driver's
    // own as last read for the others, and for a channel without either the driver's, read again
    // and shown; nothing while one stays unknown.
    std::optional<driver::PerChannel<float>> gainsToWrite();
    std::optional<driver::PerChannel<bool>> mutesToWrite();

    std::unique_ptr<hal::PropertyCalls> calls;
    std::function<Clock::time_point()> now;
    std::unique_ptr<Alerts> alerts;
    std::unique_ptr<platform::AdminRunner> adminRunner;
    std::unique_ptr<maintenance::Installation> installation;
    std::unique_ptr<QMenuBar> menuBar;

    std::unique_ptr<QMainWindow> win;
    QLabel* status = nullptr;
    std::unique_ptr<Announcer> announcer;
    std::array<QCheckBox*, kChannels> shown{};
    std::array<QLineEdit*, kChannels> nameField{};
    std::array<MxMeter*, kChannels> meter{};
    std::array<QLabel*, kChannels> useLabel{};
    std::array<QComboBox*, kChannels> ratePop{};
    std::array<MxFader*, kChannels> fader{};
    std::array<QLabel*, kChannels> dbLabel{};
    std::array<QPushButton*, kChannels> muteBtn{};
    bool gainsDirty = false;
    bool mutesDirty = false;
    std::optional<Clock::time_point> lastTouch;
    // Per channel, the gain and the mute the driver last reported, exactly as it did (a gain the
    // fader cannot show among them), and whether the user moved the fader or the button since.
    // A channel the driver gave no value for, in a failed read or past the end of a short one,
    // shows what it showed before, or the contract's default: nobody's value, never written.
    std::array<std::optional<float>, kChannels> gainRead{};
    std::array<std::optional<bool>, kChannels> muteRead{};
    std::array<bool, kChannels> gainMoved{};
    std::array<bool, kChannels> muteMoved{};
    std::array<float, kChannels> shownLevel{};
    // What each state label says.
    std::array<panel::ChannelState, kChannels> channelState{};
    hal::ObjectId plugIn = hal::kUnknownObject;
    QTimer* fast = nullptr;
    QTimer* slow = nullptr;
    std::optional<driver::NameList> lastNames;
    // The checkboxes show visibility flags the driver gave; until then a read without an answer
    // shows the contract's default, visible, rather than the boxes' unset state.
    bool flagsShown = false;
    // The status line shows a message the user must act on (holdStatus).
    bool statusHeld = false;
    // Presence checks in a row that got no answer: one late answer is not a driver gone.
    int unansweredLookups = 0;

    // The user changed the field's text since it last showed a name the driver reported.
    std::array<bool, kChannels> nameTyped{};
    // The name field being edited when the driver went away: the strips were disabled under it,
    // and it gets the focus back, with its text, when the driver returns.
    std::optional<int> interruptedEdit;
    // reload's own refresh is running: a plug-in ID that changed again meanwhile waits for the
    // next tick rather than reloading inside the reload.
    bool reloading = false;
    // The description each output had when the driver last listed it: a chosen output that is
    // gone is shown by it.
    std::map<std::string, std::string> outputsSeen;
    // Qt's own texts (context menus, standard buttons) in the interface language.
    std::unique_ptr<QTranslator> qtTexts;
};

// The channel index a control carries, as its "tag" property.
int tagOf(const QObject* control);
// Gives the windows the installed application icon where there is one (ui/window.cpp).
void useInstalledIcon();

}  // namespace tavrin
