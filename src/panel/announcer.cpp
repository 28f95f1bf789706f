#include "panel/announcer.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavrin {
namespace {

// The notification: no widget of its own, it sits in the status line and carries the message as
// its name. Qt's accessibility registry owns it.
class Notice final : public QAccessibleInterface {
  public:
    explicit Notice(QWidget* statusLine) : line(statusLine) {}

    void setMessage(const QString& text) { message = text; }

    bool isValid() const override { return line != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return line != nullptr ? line->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return line != nullptr ? QAccessible::queryAccessibleInterface(line) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? message : QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override {
        return line != nullptr ? QRect(line->mapToGlobal(QPoint(0, 0)), line->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = message.isEmpty();
        s.readOnly = true;
        return s;
    }

  private:
    QPointer<QWidget> line;
    QString message;
};

Notice* noticeOf(QAccessible::Id id) {
    return static_cast<Notice*>(QAccessible::accessibleInterface(id));
}

}  // namespace

// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks): Qt's registry owns the notification
Announcer::Announcer(QWidget* line)
    : notice(QAccessible::registerAccessibleInterface(new Notice(line))) {}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

Announcer::~Announcer() {
    QAccessible::deleteAccessibleInterface(notice);
}

// Not const: it changes what the notification says, which Qt's registry holds for it.
void Announcer::say(const QString& message) {  // NOLINT(readability-make-member-function-const)
    Notice* n = noticeOf(notice);
    n->setMessage(message);
    // Showing is what a screen reader speaks a notification on; each message shows anew.
    QAccessibleEvent shown(n,
                           message.isEmpty() ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString Announcer::said() const {
    return noticeOf(notice)->text(QAccessible::Name);
}

}  // namespace tavrin
