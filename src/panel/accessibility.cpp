#include "panel/accessibility.h"

#include <QAccessibleWidget>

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
            return QString::fromStdString(panel::readoutText(gain())) + QStringLiteral(" dB");
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return static_cast<double>(gain()); }
    // A value set through assistive technology is the user's own move.
    void setCurrentValue(const QVariant& value) override {
        MxFader* f = fader();
        if (!f->isEnabled()) {
            return;
        }
        f->setDoubleValue(panel::positionForGain(value.toFloat()));
        emit f->moved(f);
    }
    QVariant maximumValue() const override { return panel::gainForPosition(1.0); }
    QVariant minimumValue() const override { return panel::gainForPosition(0.0); }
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
        return static_cast<double>(panel::levelDb(meter()->level()));
    }
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return 0.0; }
    QVariant minimumValue() const override { return static_cast<double>(panel::kMeterFloorDb); }
    QVariant minimumStepSize() const override { return 0.1; }

  private:
    MxMeter* meter() const { return static_cast<MxMeter*>(widget()); }
};

QAccessibleInterface* panelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(MxFader::staticMetaObject.className())) {
        return new FaderAccessible(static_cast<MxFader*>(object));
    }
    if (className == QLatin1String(MxMeter::staticMetaObject.className())) {
        return new MeterAccessible(static_cast<MxMeter*>(object));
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
}

}  // namespace tavrin
