// MxApp's life: construction, the launch sequence and the two timers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "app/language.h"
#include "app/mx_app.h"
#include "app/qt_alerts.h"
#include "app/qt_texts.h"
#include "maintenance/installation.h"
#include "panel/announcer.h"
#include "platform/admin_runner.h"
#include "platform/preferred_languages.h"

namespace tavrin {
namespace {

constexpr std::chrono::milliseconds kFastInterval{40};
constexpr std::chrono::milliseconds kSlowInterval{1000};

}  // namespace

MxApp::MxApp(std::unique_ptr<hal::PropertyCalls> propertyCalls)
    : calls(std::move(propertyCalls)),
      now([] { return Clock::now(); }),
      alerts(std::make_unique<QtAlerts>()),
      adminRunner(platform::makeAdminRunner()),
      installation(maintenance::makeInstallation()) {}

MxApp::~MxApp() {
    // Tearing the window down moves the focus around; that is not the user ending an edit, and
    // nothing may reach this half-destroyed delegate.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    for (QLineEdit* field : nameField) {
        if (field != nullptr) {
            field->removeEventFilter(this);
        }
    }
    win.reset();
}

void MxApp::setClock(std::function<Clock::time_point()> clock) {
    now = std::move(clock);
}
void MxApp::setAlerts(std::unique_ptr<Alerts> replacement) {
    alerts = std::move(replacement);
}
void MxApp::setAdminRunner(std::unique_ptr<platform::AdminRunner> runner) {
    adminRunner = std::move(runner);
}
void MxApp::setInstallation(std::unique_ptr<maintenance::Installation> replacement) {
    installation = std::move(replacement);
}

void MxApp::applicationDidFinishLaunching() {
    gES = app::prefersSpanish(platform::preferredLanguages());
    qtTexts = app::installQtTexts(gES);
    buildMenu();
    buildWindow();

    const QRect screen = QGuiApplication::primaryScreen() != nullptr
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect();
    win->adjustSize();
    if (screen.isValid()) {
        win->move(screen.center() - win->rect().center());
    }
    win->show();
    win->raise();
    win->activateWindow();
    // The first expose paints the first frame; what can wait for it waits (eventFilter).
    if (QWindow* native = win->windowHandle()) {
        native->installEventFilter(this);
    }

    reload();

    fast = new QTimer(this);
    fast->setTimerType(Qt::PreciseTimer);
    connect(fast, &QTimer::timeout, this, [this] {
        if (!timersHeld()) {
            tickFast();
        }
    });
    fast->start(kFastInterval);
    slow = new QTimer(this);
    // Precise as the fast one: a coarse timer drifts by up to 5 % of its interval each tick.
    slow->setTimerType(Qt::PreciseTimer);
    connect(slow, &QTimer::timeout, this, [this] {
        if (!timersHeld()) {
            tickSlow();
        }
    });
    slow->start(kSlowInterval);
}

bool MxApp::timersHeld() {
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr ||
           QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool MxApp::isBeingEdited(int channel) const {
    return win != nullptr && win->focusWidget() == nameField[static_cast<std::size_t>(channel)];
}

void MxApp::setStatus(const QString& text) {
    status->setText(text);
    announcer->say(text);
    statusHeld = false;
}

void MxApp::holdStatus(const QString& text) {
    setStatus(text);
    statusHeld = true;
}

bool MxApp::eventFilter(QObject* watched, QEvent* event) {
    if (stripEvent(watched, event)) {
        return true;
    }
    if (event->type() == QEvent::Expose && win != nullptr && watched == win->windowHandle()) {
        watched->removeEventFilter(this);
        // Posted from inside the expose, so it runs once the first frame is painted.
        QTimer::singleShot(0, this, [] { useInstalledIcon(); });
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        // Only the user moving on inside the window ends the editing: Tab, or a click elsewhere.
        // An alert, another window or program taking the focus, the window closing or the
        // program quitting leave the field as it is, and its text unsaved; so does a context
        // menu popping up.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (field != nullptr && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                 reason == Qt::MouseFocusReason)) {
            field->setCursorPosition(0);
            controlTextDidEndEditing(field);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavrin
