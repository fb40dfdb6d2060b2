// Made on the stack for one key press: it hands the key to the view's
// key-down and character slots, in that order, through the toolkit's signals.
#pragma once

#include <QObject>

class VKeyInfoQt;

namespace Halyard {

class TermView;

class KeyboardEventHelper : public QObject {
    Q_OBJECT

public:
    explicit KeyboardEventHelper(TermView* view);
    // Key-down, then the character when the key has text.
    void Deliver(VKeyInfoQt* key);

signals:
    void KeyDownEvent(VKeyInfoQt* key);
    void CharEvent(VKeyInfoQt* key);
};

}  // namespace Halyard
