// MxFlipped: the window's content view. Its origin is the top-left corner, and a click on its
// empty space takes the keyboard focus, so that clicking away from a name field ends its editing.
#pragma once

#include <QWidget>

namespace tavrin {

class MxFlipped final : public QWidget {
    Q_OBJECT

  public:
    explicit MxFlipped(QWidget* parent = nullptr) : QWidget(parent) {
        setFocusPolicy(Qt::ClickFocus);
    }
};

}  // namespace tavrin
