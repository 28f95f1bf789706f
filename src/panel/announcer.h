// Says what the status line says to whoever listens through assistive technology, once, as it
// appears: the status line's text changing is heard by no screen reader unless it has the focus,
// which a label never has. Each message shows as a notification named with the message.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace tavrin {

class Announcer final {
  public:
    // `line` is the status line the messages are written to; it outlives the announcer.
    explicit Announcer(QWidget* line);
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;
    Announcer(Announcer&&) = delete;
    Announcer& operator=(Announcer&&) = delete;
    ~Announcer();

    // Says `message`; an empty one takes the last message away and says nothing.
    void say(const QString& message);
    // The message last said, as assistive technology reads it.
    QString said() const;

  private:
    QAccessible::Id notice;
};

}  // namespace tavrin
