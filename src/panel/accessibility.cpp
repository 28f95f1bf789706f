#include "panel/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPushButton>

#include "panel/atspi_bridge.h"
#include "panel/fader_law.h"
#include "panel/meter_rules.h"
#include "panel/mx_fader.h"
#include "panel/mx_meter.h"

namespace tavrin {
namespace {

class FaderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit FaderAccessible(MxFader* fader) : QAccessibleWidget(fader, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::fromStdString(panel::valueText(gain()));
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // Steps as the arrow keys do (1 dB, leaving 0 dB and the silent bottom behind), rather than
    // by the smallest increment, which the 0 dB detent would take back.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (fader()->isEnabled()) {
            names << increaseAction() << decreaseAction();
        }
        return names;
    }
    void doAction(const QString& action) override {
        MxFader* f = fader();
        if (action == increaseAction() || action == decreaseAction()) {
            if (f->isEnabled()) {
                f->triggerAction(action == increaseAction() ? QAbstractSlider::SliderSingleStepAdd
                                                            : QAbstractSlider::SliderSingleStepSub);
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return static_cast<double>(gain()); }
    // A value set through assistive technology is the user's own move, checked as any input.
    void setCurrentValue(const QVariant& value) override {
        MxFader* f = fader();
        bool number = false;
        const double requested = value.toDouble(&number);
        const auto position = number ? panel::positionForRequest(requested) : std::nullopt;
        if (!f->isEnabled() || !position) {
            return;
        }
        f->setDoubleValue(*position);
        emit f->moved(f);
    }
    QVariant maximumValue() const override {
        return static_cast<double>(panel::gainForPosition(1.0));
    }
    QVariant minimumValue() const override {
        return static_cast<double>(panel::gainForPosition(0.0));
    }
    QVariant minimumStepSize() const override { return 0.1; }

  private:
    MxFader* fader() const { return static_cast<MxFader*>(widget()); }
    float gain() const { return panel::gainForPosition(fader()->doubleValue()); }
};

// A read-only level indicator; the platform has no closer role than a progress bar.
class MeterAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit MeterAccessible(MxMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::fromStdString(panel::levelText(meter()->level()));
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    QVariant currentValue() const override {
        return static_cast<double>(panel::levelValue(meter()->level()));
    }
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return static_cast<double>(panel::kMeterTopDb); }
    QVariant minimumValue() const override { return static_cast<double>(panel::kMeterFloorDb); }
    QVariant minimumStepSize() const override { return 0.1; }

  private:
    MxMeter* meter() const { return static_cast<MxMeter*>(widget()); }
};

// A two-state button: the visibility checkboxes and the mute buttons. Toggling it through
// assistive technology is a click, as the mouse and the space bar make: the panel's action runs
// however the user changed it, so the button never shows a state the driver was not asked for.
class ToggleAccessible final : public QAccessibleWidget {
  public:
    explicit ToggleAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = withoutMnemonic(button()->text());
        }
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) {
            names << toggleAction();
        }
        return names << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            if (button()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // "&&" shows one ampersand; a single one marks the next letter as the shortcut.
    static QString withoutMnemonic(const QString& title) {
        QString shown;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (title.at(i) == u'&' && ++i == title.size()) {
                break;
            }
            shown += title.at(i);
        }
        return shown;
    }
};

QAccessibleInterface* panelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(MxFader::staticMetaObject.className())) {
        return new FaderAccessible(static_cast<MxFader*>(object));
    }
    if (className == QLatin1String(MxMeter::staticMetaObject.className())) {
        return new MeterAccessible(static_cast<MxMeter*>(object));
    }
    if (className == QLatin1String(QCheckBox::staticMetaObject.className())) {
        return new ToggleAccessible(static_cast<QCheckBox*>(object));
    }
    // Asked once per button, at its first accessibility event: the window makes its push buttons
    // two-state before that.
    auto* button = qobject_cast<QPushButton*>(object);
    if (className == QLatin1String(QPushButton::staticMetaObject.className()) &&
        button != nullptr && button->isCheckable()) {
        return new ToggleAccessible(button);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)installed;
    amendAtSpiBridge();
}

}  // namespace tavrin
