// A strip's context menu: listening to the channel on an output, and the programs using it; and
// the same programs in the in-use label's tooltip. Nothing of the window moves for them: the menu
// opens where a desktop user looks for more on a row (a right click on the strip, the Menu key or
// Shift+F10 on its controls), and holds only what the driver offers, read as it opens.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <algorithm>

#include "app/mx_app.h"
#include "driver/listening.h"
#include "panel/mx_fader.h"
#include "panel/write_rules.h"
#include "ui/geometry.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

namespace geo = ui::geometry;
namespace text = ui::text;

panel::MenuWords menuWords() {
    return {ui::pick(text::kDefaultOutput), ui::pick(text::kProgramPlays),
            ui::pick(text::kProgramRecords), ui::pick(text::kOutputNotConnected)};
}

// A menu item shows a name as it is: an ampersand is no shortcut mark.
QString itemText(const std::string& text) {
    return QString::fromStdString(text).replace(u'&', QStringLiteral("&&"));
}

// The strip under a point of the window's content, between its first and last control.
std::optional<int> stripAt(const QPoint& point) {
    const int first = geo::kStripVisible.x;
    const int last = geo::kStripRate.x + geo::kStripRate.width;
    if (point.x() < first || point.x() >= last || point.y() < geo::rowTop(0) ||
        point.y() >= geo::rowTop(driver::kChannels)) {
        return std::nullopt;
    }
    return (point.y() - geo::rowTop(0)) / geo::kRowPitch;
}

}  // namespace

void MxApp::installStripMenus() {
    for (int i = 0; i < kChannels; ++i) {
        const auto c = static_cast<std::size_t>(i);
        const std::array<QWidget*, 5> controls{shown[c], nameField[c], fader[c], muteBtn[c],
                                               ratePop[c]};
        for (QWidget* control : controls) {
            control->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(control, &QWidget::customContextMenuRequested, this,
                    [this, i, control](const QPoint& at) {
                        openStripMenu(i, control, control->mapToGlobal(at));
                    });
            if (control != nameField[c]) {  // it has the filter already
                control->installEventFilter(this);
            }
        }
        useLabel[c]->installEventFilter(this);
    }
    // The rest of a strip (its number, meter, read-out, state and the gaps between) passes a
    // right click on to the content, which finds the strip by the row.
    QWidget* content = win->centralWidget();
    content->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(content, &QWidget::customContextMenuRequested, this, [this, content](const QPoint& at) {
        if (const auto strip = stripAt(at)) {
            openStripMenu(*strip, content, content->mapToGlobal(at));
        }
    });
}

bool MxApp::stripEvent(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* control = qobject_cast<QWidget*>(watched);
        // Shift+F10 opens a control's context menu on the desktops that say so; the Menu key
        // reaches the control as a context menu request of its own.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier &&
            control != nullptr && control->contextMenuPolicy() == Qt::CustomContextMenu) {
            emit control->customContextMenuRequested(control->rect().center());
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::ToolTip) {
        return false;
    }
    auto* const label = std::find(useLabel.begin(), useLabel.end(), watched);
    if (label == useLabel.end()) {
        return false;
    }
    const auto channel = static_cast<int>(label - useLabel.begin());
    QStringList lines;
    if (channelState[static_cast<std::size_t>(channel)] == panel::ChannelState::kInUse) {
        if (const auto users = usersOf(channel)) {
            for (const std::string& program : panel::programTexts(*users, menuWords())) {
                lines << QString::fromStdString(program);
            }
        }
    }
    if (lines.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), lines.join(u'\n'), *label);
    }
    return true;
}

std::optional<std::vector<driver::ChannelUser>> MxApp::usersOf(int channel) {
    if (plugIn == hal::kUnknownObject) {
        return std::nullopt;
    }
    const hal::ObjectId device = driver::findDevice(*calls, channel + 1);
    return device != hal::kUnknownObject ? driver::readUsers(*calls, device) : std::nullopt;
}

panel::ChannelFacts MxApp::channelFacts(int channel) {
    panel::ChannelFacts facts;
    if (plugIn == hal::kUnknownObject) {
        return facts;
    }
    const auto c = static_cast<std::size_t>(channel);
    if (const auto flags = driver::tryReadFlags(*calls, plugIn, driver::selector::kListen)) {
        facts.listen = (*flags)[c];
    }
    if (const auto outputs = driver::tryReadListenOutputs(*calls, plugIn)) {
        facts.output = (*outputs)[c];
    }
    if (facts.output) {
        facts.choices = driver::readOutputChoices(*calls, plugIn);
        for (const driver::OutputChoice& choice :
             facts.choices.value_or(decltype(facts.choices)::value_type{})) {
            outputsSeen[choice.name] = choice.description;
        }
    }
    facts.users = usersOf(channel);
    return facts;
}

void MxApp::openStripMenu(int channel, QWidget* control, const QPoint& globalPos) {
    const panel::StripMenu items =
        panel::stripMenu(channelFacts(channel), outputsSeen, menuWords());
    // The name field keeps its own editing menu; the channel's items come below it.
    auto* field = qobject_cast<QLineEdit*>(control);
    QMenu* menu = field != nullptr ? field->createStandardContextMenu() : nullptr;
    if (menu == nullptr && items.empty()) {
        return;
    }
    if (menu == nullptr) {
        menu = new QMenu(control);
    } else if (!items.empty()) {
        menu->addSeparator();
    }
    menu->setAccessibleName(QString::asprintf(ui::pick(text::kAccessibleStripMenu), channel + 1));

    if (items.listen) {
        QAction* listen = menu->addAction(ui::pick(text::kListen));
        listen->setCheckable(true);
        listen->setChecked(*items.listen);
        connect(listen, &QAction::triggered, this,
                [this, channel](bool on) { listenChosen(channel, on); });
    }
    if (!items.outputs.empty()) {
        QMenu* outputs = menu->addMenu(ui::pick(text::kListenOn));
        auto* group = new QActionGroup(outputs);
        for (const panel::OutputItem& item : items.outputs) {
            QAction* choice = outputs->addAction(itemText(item.text));
            choice->setCheckable(true);
            choice->setChecked(item.checked);
            group->addAction(choice);
            connect(
                choice, &QAction::triggered, this,
                [this, channel, output = item.output, shownAs = QString::fromStdString(item.text)] {
                    outputChosen(channel, output, shownAs);
                });
        }
    }
    if (!items.programs.empty()) {
        if (items.listen || !items.outputs.empty()) {
            menu->addSeparator();
        }
        for (const std::string& program : items.programs) {
            menu->addAction(itemText(program))->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void MxApp::listenChosen(int channel, bool on) {
    // The other channels as the driver has them now: another client's change stays. Without an
    // answer for every one nothing is written, for the write carries all sixteen.
    panel::Learnt<bool, kChannels> current{};
    if (plugIn != hal::kUnknownObject) {
        if (const auto read = driver::tryReadFlags(*calls, plugIn, driver::selector::kListen)) {
            current = *read;
        }
    }
    current[static_cast<std::size_t>(channel)] = on;
    const auto flags = panel::everyChannel(current, panel::Learnt<bool, kChannels>{});
    const hal::Status written =
        flags ? driver::writeFlags(*calls, plugIn, driver::selector::kListen, *flags)
              : hal::status::kUnspecified;
    const ui::Text& message = written != hal::status::kOk ? text::kListenFailed
                              : on                        ? text::kListening
                                                          : text::kNotListening;
    setStatus(QString::asprintf(ui::pick(message), channel + 1));
}

void MxApp::outputChosen(int channel, const std::string& output, const QString& shownAs) {
    panel::Learnt<std::string, kChannels> current{};
    if (plugIn != hal::kUnknownObject) {
        if (const auto read = driver::tryReadListenOutputs(*calls, plugIn)) {
            current = *read;
        }
    }
    current[static_cast<std::size_t>(channel)] = output;
    const auto outputs = panel::everyChannel(current, panel::Learnt<std::string, kChannels>{});
    const hal::Status written =
        outputs ? driver::writeListenOutputs(*calls, plugIn, *outputs) : hal::status::kUnspecified;
    if (written != hal::status::kOk) {
        setStatus(QString::asprintf(ui::pick(text::kListenFailed), channel + 1));
        return;
    }
    setStatus(QString::asprintf(ui::pick(text::kListenOutputChosen), channel + 1,
                                shownAs.toUtf8().constData()));
}

}  // namespace tavrin
