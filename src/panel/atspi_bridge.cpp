#include "panel/atspi_bridge.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QMap>
#include <array>
#include <optional>
#include <utility>

#include "panel/bridge_versions.h"

namespace tavrin {
namespace {

// Where Qt 6.4's bridge keeps the accessible objects on the accessibility bus, and the name it
// gives its connection to that bus: its internals, which is why the amendments are made for that
// Qt only (amendAtSpiBridge).
constexpr QLatin1String kTreePath("/org/a11y/atspi/accessible");
constexpr QLatin1String kRootPath("/org/a11y/atspi/accessible/root");
constexpr QLatin1String kBusName("a11y");

constexpr QLatin1String kProperties("org.freedesktop.DBus.Properties");
constexpr QLatin1String kAccessible("org.a11y.atspi.Accessible");
constexpr QLatin1String kAction("org.a11y.atspi.Action");
constexpr QLatin1String kValue("org.a11y.atspi.Value");

// The properties of each accessibility interface, as a reader of them all gets them.
constexpr std::array<std::pair<const char*, const char*>, 11> kPropertiesOf{{
    {"org.a11y.atspi.Accessible",
     "Name Description Parent ChildCount Locale AccessibleId HelpText"},
    {"org.a11y.atspi.Action", "NActions"},
    {"org.a11y.atspi.Application", "ToolkitName Version AtspiVersion Id"},
    {"org.a11y.atspi.Document", "CurrentPageNumber PageCount"},
    {"org.a11y.atspi.Hyperlink", "NAnchors StartIndex EndIndex"},
    {"org.a11y.atspi.Image", "ImageDescription ImageLocale"},
    {"org.a11y.atspi.Selection", "NSelectedChildren"},
    {"org.a11y.atspi.Table", "NRows NColumns Caption Summary NSelectedRows NSelectedColumns"},
    {"org.a11y.atspi.TableCell", "ColumnSpan Position RowSpan Table"},
    {"org.a11y.atspi.Text", "CharacterCount CaretOffset"},
    {"org.a11y.atspi.Value", "MinimumValue MaximumValue MinimumIncrement CurrentValue Text"},
}};

QStringList propertiesOf(const QString& interface) {
    for (const auto& [name, properties] : kPropertiesOf) {
        if (interface == QLatin1String(name)) {
            return QString::fromLatin1(properties).split(u' ');
        }
    }
    return {};
}

// The object a path names, by the same rule as Qt's bridge.
QAccessibleInterface* accessibleAt(const QString& path) {
    QAccessibleInterface* found = nullptr;
    if (path == kRootPath) {
        found = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    } else if (path.startsWith(kTreePath + u'/')) {
        bool number = false;
        const uint id = QStringView(path).mid(kTreePath.size() + 1).toUInt(&number);
        found = number ? QAccessible::accessibleInterface(id) : nullptr;
    }
    return found != nullptr && found->isValid() ? found : nullptr;
}

// A malformed call is refused here: Qt's bridge reads arguments that are not there, and a
// request for all of an interface's properties, which carries one, ends the program in it.
bool wellFormedPropertyCall(const QDBusMessage& message) {
    const QString member = message.member();
    const QString signature = message.signature();
    return (member == QLatin1String("Get") && signature == QLatin1String("ss")) ||
           (member == QLatin1String("Set") && signature == QLatin1String("ssv")) ||
           (member == QLatin1String("GetAll") && signature == QLatin1String("s"));
}

// Properties Qt's bridge answers wrongly or not at all.
std::optional<QString> ownProperty(QAccessibleInterface* object, const QString& interface,
                                   const QString& property) {
    if (object == nullptr) {
        return std::nullopt;
    }
    if (interface == kAccessible && property == QLatin1String("Name")) {
        // On Linux Qt names a pop-up by its current item; the panel names it, as every control,
        // by channel and role, and its item is its value.
        const auto* box = qobject_cast<const QComboBox*>(object->object());
        if (box != nullptr && !box->accessibleName().isEmpty()) {
            return box->accessibleName();
        }
    }
    if (interface == kValue && property == QLatin1String("Text") &&
        object->valueInterface() != nullptr) {
        return object->text(QAccessible::Value);
    }
    return std::nullopt;
}

// Qt's bridge gives no object attributes. Screen readers speak a value's text and an empty
// field's placeholder from these.
QMap<QString, QString> attributesOf(QAccessibleInterface* object) {
    QMap<QString, QString> attributes;
    if (object->valueInterface() != nullptr || object->role() == QAccessible::ComboBox) {
        const QString value = object->text(QAccessible::Value);
        if (!value.isEmpty()) {
            attributes.insert(QStringLiteral("valuetext"), value);
        }
    }
    const auto* field = qobject_cast<const QLineEdit*>(object->object());
    if (field != nullptr && !field->placeholderText().isEmpty()) {
        attributes.insert(QStringLiteral("placeholder-text"), field->placeholderText());
    }
    return attributes;
}

// The pop-up whose list holds `item`, or none.
QComboBox* popUpOf(QAccessibleInterface* item) {
    if (item->role() != QAccessible::ListItem || item->parent() == nullptr ||
        item->parent()->parent() == nullptr) {
        return nullptr;
    }
    return qobject_cast<QComboBox*>(item->parent()->parent()->object());
}

// Runs `work` from the event loop, once what runs now has returned.
template <typename Work>
void later(Work work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// All of an interface's properties, gathered from the answers to reading them one by one, the
// amendments' and the bridge's.
QVariantMap allProperties(const QDBusMessage& request, const QDBusConnection& connection) {
    const QString interface = request.arguments().at(0).toString();
    QVariantMap all;
    for (const QString& property : propertiesOf(interface)) {
        QDBusMessage get = QDBusMessage::createMethodCall(connection.baseService(), request.path(),
                                                          kProperties, QStringLiteral("Get"));
        get << interface << property;
        const QDBusMessage answer = connection.call(get);
        if (answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1) {
            all.insert(property, qvariant_cast<QDBusVariant>(answer.arguments().at(0)).variant());
        }
    }
    return all;
}

class Amendments final : public QDBusVirtualObject {
  public:
    // Lives as long as Qt's bridge, which it passes on to.
    explicit Amendments(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), qt(bridge) {}

    QString introspect(const QString& path) const override { return qt->introspect(path); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == kProperties) {
            return properties(message, connection);
        }
        QAccessibleInterface* object = accessibleAt(message.path());
        if (object != nullptr && message.interface() == kAccessible &&
            message.member() == QLatin1String("GetAttributes")) {
            connection.send(message.createReply(QVariant::fromValue(attributesOf(object))));
            return true;
        }
        if (object != nullptr && message.interface() == kAction &&
            message.member() == QLatin1String("DoAction") &&
            message.signature() == QLatin1String("i") &&
            choose(object, message.arguments().at(0).toInt(), message, connection)) {
            return true;
        }
        return qt->handleMessage(message, connection);
    }

  private:
    bool properties(const QDBusMessage& message, const QDBusConnection& connection) {
        if (!wellFormedPropertyCall(message)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("Get takes an interface and a property, "
                                                        "GetAll an interface, Set both and a "
                                                        "value")));
            return true;
        }
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == QLatin1String("GetAll")) {
            answerAllLater(message, connection);
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            const auto own = ownProperty(accessibleAt(message.path()), arguments.at(0).toString(),
                                         arguments.at(1).toString());
            if (own) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*own))));
                return true;
            }
        }
        return qt->handleMessage(message, connection);
    }

    // Answered once the call that brought the request has returned: the answers to reading
    // the properties come through the connection, which is still busy delivering it until then.
    static void answerAllLater(const QDBusMessage& message, const QDBusConnection& connection) {
        message.setDelayedReply(true);
        later([message, connection] {
            connection.send(message.createReply(QVariant(allProperties(message, connection))));
        });
    }

    // An item of a pop-up's list: its toggle chooses it, as a click on it in the open list does.
    // Qt's would only mark the item selected in a list nobody sees.
    static bool choose(QAccessibleInterface* item, int action, const QDBusMessage& message,
                       const QDBusConnection& connection) {
        QComboBox* box = popUpOf(item);
        QAccessibleActionInterface* actions = item->actionInterface();
        if (box == nullptr || actions == nullptr) {
            return false;
        }
        const QStringList names = actions->actionNames();
        if (action < 0 || action >= names.size() ||
            (names.at(action) != QAccessibleActionInterface::toggleAction() &&
             names.at(action) != QAccessibleActionInterface::pressAction())) {
            return false;
        }
        const int index = box->findText(item->text(QAccessible::Name), Qt::MatchExactly);
        const bool chosen = index >= 0 && box->isEnabled();
        if (chosen) {
            box->setCurrentIndex(index);
            emit box->activated(index);
        }
        connection.send(message.createReply(chosen));
        return true;
    }

    QDBusVirtualObject* qt;
};

void takeOver() {
    QDBusConnection bus(kBusName);
    if (!bus.isConnected()) {
        return;
    }
    QObject* registered = bus.objectRegisteredAt(kTreePath);
    auto* bridge = qobject_cast<QDBusVirtualObject*>(registered);
    if (bridge == nullptr || dynamic_cast<Amendments*>(registered) != nullptr) {
        return;
    }
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto* amended = new Amendments(bridge);
    bus.unregisterObject(kTreePath);
    if (!bus.registerVirtualObject(kTreePath, amended, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(kTreePath, bridge, QDBusConnection::SubPath);
        delete amended;
    }
}

class BridgeWatch final : public QAccessible::ActivationObserver {
  public:
    void accessibilityActiveChanged(bool active) override {
        if (active) {
            // Qt's bridge puts its objects on the bus right after it says it is active.
            later(takeOver);
        }
    }
};

}  // namespace

void amendAtSpiBridge() {
    // Only the bridge of the Qt these amendments were written and tested against: they lean on
    // its internals, and another Qt's bridge may keep its objects, or name its connection,
    // otherwise. Asked of the library the panel runs with, not the headers it was built with.
    if (!panel::amendsAccessibilityBridgeOf(qVersion())) {
        return;
    }
    static BridgeWatch watch;
    static const bool watching = [] {
        QAccessible::installActivationObserver(&watch);
        return true;
    }();
    (void)watching;
    if (QAccessible::isActive()) {
        later(takeOver);
    }
}

}  // namespace tavrin
