#include "halyard/view/keyboard_event_helper.h"

#include "halyard/view/term_view.h"
#include "widgets/keys/key_info.h"

namespace Halyard {

KeyboardEventHelper::KeyboardEventHelper(TermView* view)
{
    connect(this, &KeyboardEventHelper::KeyDownEvent, view, &TermView::KeyDownEvent);
    connect(this, &KeyboardEventHelper::CharEvent, view, &TermView::CharEvent);
}

void KeyboardEventHelper::Deliver(VKeyInfoQt* key)
{
    VKeyInfoQt copy(*key);
    emit KeyDownEvent(&copy);
    if (key->HasText())
        emit CharEvent(key);
}

}  // namespace Halyard
