// The window and every control in it, built once with absolute frames.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolTip>

#include "app/mx_app.h"
#include "panel/accessibility.h"
#include "panel/announcer.h"
#include "panel/fader_law.h"
#include "panel/mx_fader.h"
#include "panel/mx_meter.h"
#include "ui/fonts.h"
#include "ui/look.h"
#include "ui/mx_flipped.h"
#include "ui/qt_colour.h"
#include "ui/text_colour.h"
#include "ui/texts.h"

// Resources of a static library are registered by hand, from the global namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace tavrin {
namespace {

namespace geo = ui::geometry;
namespace pal = ui::palette;

QRect toRect(const geo::Frame& f) {
    return {f.x, f.y, f.width, f.height};
}

void setTextColour(QWidget* widget, const pal::Rgba& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ui::toQColor(colour));
    palette.setColor(QPalette::Text, ui::toQColor(colour));
    widget->setPalette(palette);
}

QString channelText(const char* format, int number) {
    return QString::asprintf(format, number);
}

void setTag(QObject* control, int channel) {
    control->setProperty("tag", channel);
}

// Controls are named for assistive technology by channel and role; labels keep their text as
// their name and say what they are in their description.
void nameControl(QWidget* control, const ui::Text& role, int number) {
    const QString name = channelText(ui::pick(role), number);
    control->setAccessibleName(name);
    // Linux screen readers take a pop-up's name from its current item, so say it here as well.
    control->setAccessibleDescription(name);
}
void describeLabel(QWidget* label, const ui::Text& role, int number) {
    label->setAccessibleDescription(channelText(ui::pick(role), number));
}

}  // namespace

void useInstalledIcon() {
    // The window and the alerts carry the installed application icon, which task bars and
    // window switchers show at every size; a panel run from its build folder, with none
    // installed, keeps the compiled-in logo. Looking the icon up walks the icon theme's folders,
    // which takes longer than building the whole window, so it waits for the first frame.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("tavrin"), QApplication::windowIcon()));
}

int tagOf(const QObject* control) {
    return control->property("tag").toInt();
}

QLabel* MxApp::label(const QString& text, const geo::Frame& frame, double size,
                     const pal::Rgba& colour, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    made->setGeometry(toRect(frame));
    made->setFont(ui::interfaceFont(size));
    setTextColour(made, colour);
    made->setTextInteractionFlags(Qt::NoTextInteraction);
    return made;
}

void MxApp::buildWindow() {
    installAccessibility();
    ui::applyLook();
    win = std::make_unique<QMainWindow>();
    win->setWindowTitle(ui::text::kWindowTitle);
    win->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    QPalette background = win->palette();
    background.setColor(QPalette::Window, ui::toQColor(pal::kBackground));
    win->setPalette(background);
    if (menuBar) {
        win->setMenuBar(menuBar.release());
    }

    auto* content = new MxFlipped;
    content->setFixedSize(geo::kContentWidth, geo::kContentHeight);
    // The rate pop-ups take their font from the content instead of having it set: a pop-up
    // given a font once made builds its list at once, sixteen hidden lists that cost a
    // megabyte and milliseconds at start, where otherwise a list is built when first opened.
    // Every other control with text sets its own font.
    QFont controlFont = QApplication::font();
    controlFont.setResolveMask(QFont::AllPropertiesResolved);
    content->setFont(ui::interfaceFont(geo::kRateSize));
    win->setCentralWidget(content);
    // The content keeps its size; the menu bar, where the desktop draws it in the window, sits
    // above it. Nothing resizes.
    win->layout()->setSizeConstraint(QLayout::SetFixedSize);

    int left = geo::kHeaderLeftWithoutLogo;
    registerResources();
    const QPixmap logo(QStringLiteral(":/logo.png"));
    if (!logo.isNull()) {
        // The compiled-in logo at once; the installed application icon once the first frame is
        // up (see useInstalledIcon).
        QApplication::setWindowIcon(QIcon(logo));
        auto* image = new QLabel(content);
        image->setGeometry(toRect(geo::kLogo));
        image->setPixmap(logo.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setAlignment(Qt::AlignCenter);
        left = geo::kHeaderLeftWithLogo;
    }

    QLabel* title =
        label(ui::text::kTitle, {left, geo::kTitleY, geo::kTitleWidth, geo::kTitleHeight},
              geo::kTitleSize, pal::kPrimaryText, content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    ui::narrowToFit(title, geo::kTitleWidth);
    const int subtitleWidth = geo::kContentWidth - left - geo::kSubtitleRightEdgeMargin;
    ui::narrowToFit(label(ui::pick(ui::text::kSubtitle),
                          {left, geo::kSubtitleY, subtitleWidth, geo::kSubtitleHeight},
                          geo::kSubtitleSize, pal::kSecondaryText, content),
                    subtitleWidth);

    for (std::size_t c = 0; c < geo::kColumnTitles.size(); ++c) {
        const geo::ColumnTitle& column = geo::kColumnTitles.at(c);
        ui::narrowToFit(label(ui::pick(column.text),
                              {column.x, geo::kColumnTitleY, column.width, geo::kColumnTitleHeight},
                              geo::kColumnTitleSize, pal::kAccent, content),
                        geo::titleRoom(c));
    }

    for (int i = 0; i < kChannels; ++i) {
        const int n = i + 1;

        auto* visible = new QCheckBox(content);
        visible->setGeometry(toRect(geo::inRow(geo::kStripVisible, i)));
        setTag(visible, i);
        nameControl(visible, ui::text::kAccessibleVisible, n);
        connect(visible, &QCheckBox::clicked, this, [this, visible] { visibleChanged(visible); });
        shown[static_cast<std::size_t>(i)] = visible;

        label(QString::number(n), geo::inRow(geo::kStripNumber, i), geo::kNumberSize,
              pal::kPrimaryText, content);

        auto* name = new QLineEdit(content);
        name->setGeometry(toRect(geo::inRow(geo::kStripName, i)));
        name->setPlaceholderText(channelText(ui::text::kNamePlaceholder, n));
        name->setFont(ui::interfaceFont(geo::kNameSize));
        setTag(name, i);
        nameControl(name, ui::text::kAccessibleName, n);
        QPalette field = name->palette();
        field.setColor(QPalette::Base, ui::toQColor(pal::kStripBackground));
        field.setColor(QPalette::PlaceholderText, ui::toQColor(pal::kSecondaryText));
        name->setPalette(field);
        // Only while enabled: a disabled name dims like every other control's text.
        ui::setRoleColour(name, QPalette::Text, ui::toQColor(pal::kPrimaryText));
        name->installEventFilter(this);
        connect(name, &QLineEdit::returnPressed, this,
                [this, name] { controlTextDidEndEditing(name); });
        connect(name, &QLineEdit::textEdited, this,
                [this, i] { nameTyped[static_cast<std::size_t>(i)] = true; });
        nameField[static_cast<std::size_t>(i)] = name;

        auto* levelMeter = new MxMeter(content);
        levelMeter->setGeometry(toRect(geo::inRow(geo::kStripMeter, i)));
        nameControl(levelMeter, ui::text::kAccessibleLevel, n);
        meter[static_cast<std::size_t>(i)] = levelMeter;

        auto* volume = new MxFader(content);
        volume->setGeometry(toRect(geo::inRow(geo::kStripFader, i)));
        volume->setDoubleValue(panel::kUnityPosition);
        volume->setToolTip(ui::pick(ui::text::kFaderTip));
        setTag(volume, i);
        nameControl(volume, ui::text::kAccessibleVolume, n);
        connect(volume, &MxFader::moved, this, &MxApp::faderMoved);
        fader[static_cast<std::size_t>(i)] = volume;

        QLabel* readout = label(QStringLiteral("+0.0"), geo::inRow(geo::kStripReadout, i),
                                geo::kReadoutSize, pal::kPrimaryText, content);
        // The interface font's figures are all one width, so the read-out does not jitter.
        QFont digits = ui::interfaceFont(geo::kReadoutSize);
        digits.setWeight(QFont::Normal);
        readout->setFont(digits);
        describeLabel(readout, ui::text::kAccessibleReadout, n);
        dbLabel[static_cast<std::size_t>(i)] = readout;

        // Two-state before it has a title: giving it one is the first thing assistive technology
        // hears of it, and what it is then it stays.
        auto* mute = new QPushButton(content);
        mute->setCheckable(true);
        mute->setText(ui::text::kMuteTitle);
        mute->setFont(controlFont);
        mute->setGeometry(toRect(geo::inRow(geo::kStripMute, i)));
        mute->setToolTip(ui::pick(ui::text::kMuteTip));
        setTag(mute, i);
        nameControl(mute, ui::text::kAccessibleMute, n);
        connect(mute, &QPushButton::clicked, this, [this, mute] { muteToggled(mute); });
        muteBtn[static_cast<std::size_t>(i)] = mute;

        QLabel* state = label(QString(), geo::inRow(geo::kStripState, i), geo::kStateSize,
                              pal::kAccent, content);
        describeLabel(state, ui::text::kAccessibleState, n);
        useLabel[static_cast<std::size_t>(i)] = state;

        auto* rate = new QComboBox(content);
        rate->setGeometry(toRect(geo::inRow(geo::kStripRate, i)));
        for (const char* item : ui::text::kRateItems) {
            rate->addItem(QString::fromUtf8(item));
        }
        setTag(rate, i);
        nameControl(rate, ui::text::kAccessibleRate, n);
        connect(rate, &QComboBox::activated, this, [this, rate] { rateChanged(rate); });
        ratePop[static_cast<std::size_t>(i)] = rate;
    }

    chainFocus();
    installStripMenus();

    QLabel* note =
        label(ui::pick(ui::text::kNote), geo::kNote, geo::kNoteSize, pal::kSecondaryText, content);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status = label(QString(), geo::kStatus, geo::kStatusSize, pal::kAccent, content);
    status->setAccessibleDescription(ui::pick(ui::text::kAccessibleStatus));
    announcer = std::make_unique<Announcer>(status);
}

void MxApp::chainFocus() {
    // Tab walks the window column by column, each from channel 1 to 16: the visible checkboxes,
    // the names, the faders, the mute buttons and the rate pop-ups, then round again. Tab from a
    // name goes to the next one (ending the edit, one save), every control stays in reach, and
    // the first checkbox, which takes the focus when the window opens, stays first: a name field
    // given the focus then would count as being edited before the user typed anything.
    QWidget* previous = nullptr;
    const auto append = [&previous](QWidget* next) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, next);
        }
        previous = next;
    };
    for (QCheckBox* control : shown) {
        append(control);
    }
    for (QLineEdit* control : nameField) {
        append(control);
    }
    for (MxFader* control : fader) {
        append(control);
    }
    for (QPushButton* control : muteBtn) {
        append(control);
    }
    for (QComboBox* control : ratePop) {
        append(control);
    }
}

}  // namespace tavrin
