// The view's input: keys through the key helper to the session, mouse
// buttons, movement and the wheel to the display, and input-method text.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QWheelEvent>

#include <cmath>
#include <deque>
#include <string>

#include "config/model/session_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/keyboard_event_helper.h"
#include "halyard/view/term_view.h"
#include "halyard/view/upload_list_text.h"
#include "widgets/keys/key_info.h"

namespace Halyard {

// Screen attribute words of pre-edit text.
const uint16_t kPreeditReverse = 0x08;
const uint16_t kPreeditDashed = 0x800;
// Wheel deltas are eighths of a degree; 40 make one line.
const int kWheelDeadZone = 39;
// A common wheel notch reports 120, which makes 3 lines. The dead zone ends one below this value,
// so a sum that leaves it holds at least one whole line and the division in wheelEvent can't give
// 0.
const int kWheelLineDelta = 40;

// Key events go straight to the two handlers because QWidget::event would first try Tab and
// Backtab as focus moves. Other event types keep Qt's normal dispatch.
bool TermView::event(QEvent* event)
{
    // Tab and Backtab belong to the host, never to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void TermView::keyPressEvent(QKeyEvent* event)
{
    // Control counts when either source reports it, the event itself or the application's current
    // state.
    bool control = (event->modifiers() | QApplication::keyboardModifiers()) & Qt::ControlModifier;
    // Qt reports Shift+Tab as Key_Backtab, so Control+Tab steps forward by 1 and Control+Shift+Tab
    // back by 1. The key is consumed even without a frame and never reaches the session.
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        if (frame_)
            frame_->SwitchTab(event->key() == Qt::Key_Tab ? 1 : -1);
        return;
    }
    VKeyInfoQt key(event);
    // A real key abandons the text being composed before the key is delivered. Shift or Control
    // pressed alone leaves the composition standing.
    if (!key.IsModifierKey())
        CancelPreedit();
    KeyboardEventHelper helper(this);
    helper.Deliver(&key);
}

void TermView::keyReleaseEvent(QKeyEvent* event)
{
    // Tab switching lasts as long as Control is held, so its release ends the switching. That
    // release isn't reported to the session.
    if (event->key() == Qt::Key_Control) {
        if (frame_)
            frame_->EndTabSwitching();
        return;
    }
    VKeyInfoQt key(event);
    // Releases skip the key helper and go directly to the session; without a session they are
    // dropped.
    if (TermSessionQt* session = GetSession())
        session->OnKeyUp(key);
}

void TermView::KeyDownEvent(VKeyInfoQt* key)
{
    if (TermSessionQt* session = GetSession())
        session->OnKeyDown(*key, false);
}

void TermView::CharEvent(VKeyInfoQt* key)
{
    if (TermSessionQt* session = GetSession())
        session->OnCharacter(*key);
}

bool TermView::IsModifierKeyDown(int virtualKey)
{
    // The application's state, and what the mouse event in hand says was held.
    Qt::KeyboardModifiers held = QApplication::keyboardModifiers() | eventModifiers_;
    // The codes are 16 for Shift, 17 for Control and 18 for Alt; any other code reads as not
    // pressed.
    switch (virtualKey) {
    case 16: return held & Qt::ShiftModifier;
    case 17: return held & Qt::ControlModifier;
    case 18: return held & Qt::AltModifier;
    default: return false;
    }
}

int TermView::MouseButtons(const QMouseEvent* event)
{
    // Stored before the mask is built, because the IsModifierKeyDown calls below combine it with
    // the application's state.
    eventModifiers_ = event->modifiers();
    int buttons = 0;
    // The mask describes the state after the event. A press includes the button that caused it,
    // while a release counts just those still down: letting go of left with right held gives
    // kMouseRight without kMouseLeft.
    Qt::MouseButtons held = event->buttons() | event->button();
    if (event->type() == QEvent::MouseButtonRelease)
        held = event->buttons();
    if (held & Qt::LeftButton)
        buttons |= kMouseLeft;
    if (held & Qt::RightButton)
        buttons |= kMouseRight;
    if (held & Qt::MiddleButton)
        buttons |= kMouseMiddle;
    if (IsModifierKeyDown(16))
        buttons |= kMouseShift;
    if (IsModifierKeyDown(17))
        buttons |= kMouseControl;
    return buttons;
}

static int64_t SinceFocus(const QElapsedTimer& focusTime)
{
    // A timer that was never started has no meaningful elapsed time, so it reads as a very long
    // one and not as focus gained just now. Half the maximum leaves room to add to it without
    // overflow.
    return focusTime.isValid() ? focusTime.elapsed() : INT64_MAX / 2;
}

void TermView::mousePressEvent(QMouseEvent* event)
{
    int buttons = MouseButtons(event);
    QPoint point = event->localPos().toPoint();
    // The button that changed picks the handler, while the mask tells what is held with it. Just
    // the left button also passes the time since focus.
    if (event->button() == Qt::LeftButton)
        display_->OnMouseDown(buttons, point.x(), point.y(), SinceFocus(focusTime_));
    else if (event->button() == Qt::MiddleButton)
        display_->OnMiddleButtonDown(buttons, point.x(), point.y());
    else if (event->button() == Qt::RightButton)
        display_->OnRightButtonDown(buttons, point.x(), point.y());
    // Accepted for other buttons too, which keeps the event from travelling on to the parent
    // widget.
    event->accept();
}

void TermView::mouseReleaseEvent(QMouseEvent* event)
{
    int buttons = MouseButtons(event);
    QPoint point = event->localPos().toPoint();
    if (event->button() == Qt::LeftButton)
        display_->OnLeftButtonUp(buttons, point.x(), point.y());
    else if (event->button() == Qt::MiddleButton)
        display_->OnMiddleButtonUp(buttons, point.x(), point.y());
    else if (event->button() == Qt::RightButton)
        display_->OnRightButtonUp(buttons, point.x(), point.y());
    event->accept();
}

// Qt sends this event in place of the second press, so a double click arrives as press, release,
// double click, release. The display therefore sees no ordinary press for the second click.
void TermView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int buttons = MouseButtons(event);
    QPoint point = event->localPos().toPoint();
    if (event->button() == Qt::LeftButton)
        display_->OnDoubleClick(buttons, point.x(), point.y(), SinceFocus(focusTime_));
    else if (event->button() == Qt::MiddleButton)
        display_->OnMiddleDoubleClick(buttons, point.x(), point.y());
    else if (event->button() == Qt::RightButton)
        display_->OnRightDoubleClick(buttons, point.x(), point.y());
    event->accept();
}

void TermView::mouseMoveEvent(QMouseEvent* event)
{
    QPoint point = event->localPos().toPoint();
    // A move has no causing button, so the mask comes from the buttons held during it.
    display_->OnMouseMove(MouseButtons(event), point.x(), point.y());
    ShowMousePointer(true);
    event->accept();
}

void TermView::OnSelectTimer()
{
    // Stopped before the display is called, so each start gives one tick and a restart made during
    // the calls below stays in force. The point the display returns is then played back as a move
    // with the left button down.
    selectTimer_.stop();
    QPoint point = display_->OnSelectTimer();
    display_->OnMouseMove(kMouseLeft, point.x(), point.y());
}

int TermView::GetWheelRows() const
{
    int rows = QApplication::wheelScrollLines();
    // Zero or a negative setting falls back to 3 rows.
    return rows > 0 ? rows : 3;
}

void TermView::wheelEvent(QWheelEvent* event)
{
    QPoint point = event->position().toPoint();
    // A purely horizontal turn or a position outside the view is ignored, which lets Qt offer the
    // event to the parent. The accumulated remainder is untouched.
    if (event->angleDelta().y() == 0 || !rect().contains(point)) {
        event->ignore();
        return;
    }
    // Fine-grained wheels send small deltas that add up across events. Three of 15 give 15, 30 and
    // then 45: the first two are stored, the third makes 45 / 40 = 1 line and the sum restarts at
    // 0.
    int n = wheelAccumulator_ + event->angleDelta().y();
    if (n >= -kWheelDeadZone && n <= kWheelDeadZone) {
        wheelAccumulator_ = n;
        event->accept();
        return;
    }
    wheelAccumulator_ = 0;
    int lines = n / kWheelLineDelta;
    // Fast turns scroll more than in proportion. A delta of 120 is 3 lines and gives 5 (3 to the
    // power 1.5 is 5.19, cut down); -240 is -6 lines and gives -14. The sign is put back
    // afterwards because the power is taken of the absolute value.
    int amount = int(std::pow(std::abs(lines), 1.5)) * (lines < 0 ? -1 : 1);
    // An exact comparison: Shift together with Control doesn't count.
    bool shiftAlone = event->modifiers() == Qt::ShiftModifier;
    display_->OnWheel(amount, GetWheelRows() / 3, point.x(), point.y(), shiftAlone);
    event->accept();
}

// --- dropped files ---

static bool HasLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasFormat("text/uri-list"))
        return false;
    // One local file is enough to accept a mixed drop; dropEvent leaves out the other URLs.
    for (const QUrl& url : data->urls())
        if (url.scheme() == "file")
            return true;
    return false;
}

void TermView::dragEnterEvent(QDragEnterEvent* event)
{
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TermView::dropEvent(QDropEvent* event)
{
    TermSessionQt* session = GetSession();
    if (!session || !HasLocalFiles(event->mimeData()))
        return;
    event->acceptProposedAction();
    VList<VString> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.scheme() == "file")
            paths.AddTail(VString(url.toLocalFile().toUtf8().constData()));
    SessionConfig* config = session->GetConfigPtr();
    // A local shell gets the names typed.
    if (config && std::string(config->GetTerminalProtocolName().GetString()) == "Local Shell") {
        // The names go in as pasted text and the upload state is left alone, so this path returns
        // before the steps below.
        session->Paste(QString::fromUtf8(FileNameListText(paths).GetString()).toStdU32String());
        return;
    }
    // A remote one keeps them for the transfer the drop menu starts, or types them.
    std::deque<std::string> files;
    UploadListIterator it(paths);
    VString path;
    while (it.Next(&path))
        files.push_back(path.GetString());
    // Listeners are told before the menu opens. If there is no frame, or the menu reports false,
    // the kept files are cleared again.
    if (session->PrepareUpload(files)) {
        emit UpdateFileTransfer();
        // Adding 0.5 before floor rounds to the nearest pixel, with halves going up: 10.4 gives 10
        // and 10.5 gives 11.
        QPoint point(int(std::floor(event->posF().x() + 0.5)), int(std::floor(event->posF().y() + 0.5)));
        if (!frame_ || !frame_->ShowDropMenu(this, mapToGlobal(point)))
            session->DroppedFiles().clear();
    }
    // Reached whether or not the upload was prepared. The flag is reset before the signal so that
    // listeners read the final state.
    session->SetDropInProgress(false);
    emit UpdateFileTransfer();
}

// --- input method ---

void TermView::inputMethodEvent(QInputMethodEvent* event)
{
    TermSessionQt* session = GetSession();
    // Events that arrive while CancelPreedit is ending the composition are dropped, so they can't
    // set the pre-edit text anew.
    if (clearingPreedit_ || !session)
        return;
    QString text = event->preeditString();
    preedit_ = text.toStdU32String();
    preeditAttributes_.assign(preedit_.size(), 0);
    // -1 means that the input method sent no cursor; RedrawPreedit relies on it too.
    preeditCursor_ = -1;
    preeditCursorVisible_ = -1;
    int cursorLength = -1;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            uint16_t word = 0;
            // A background that differs from the window's wins over a dashed underline; a format
            // with neither clears the words in its range to 0.
            if (format.background().color() != palette().color(QPalette::Window) &&
                format.background().style() != Qt::NoBrush)
                word = kPreeditReverse;
            else if (format.underlineStyle() == QTextCharFormat::DashUnderline)
                word = kPreeditDashed;
            // Ranges are clipped to the text: start 2 with length 5 on four characters marks 2 and
            // 3. A negative start marks nothing.
            for (int i = attribute.start; i < attribute.start + attribute.length && i >= 0 &&
                                          i < int(preeditAttributes_.size());
                 ++i)
                preeditAttributes_[size_t(i)] = word;
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = attribute.start;
            // Qt uses a cursor length of 0 for a hidden cursor.
            preeditCursorVisible_ = attribute.length != 0;
            cursorLength = attribute.length;
        }
    }
    TermScreen* screen = session->GetScreen();
    if (!event->commitString().isEmpty() || event->replacementLength() != 0) {
        // The composition is taken off the screen before the committed text is sent. An event that
        // only replaces text also comes this way, but sends nothing.
        screen->EndComposition();
        std::wstring commit = event->commitString().toStdWString();
        if (!commit.empty())
            session->SendTypedText(commit.c_str(), int(commit.size()));
        preedit_.clear();
    } else if (!preedit_.empty()) {
        screen->ShowComposition(preedit_, preeditAttributes_);
    } else {
        screen->EndComposition();
    }
    // Placed after ShowComposition, and skipped once a commit has emptied the text.
    if (cursorLength != -1 && !preedit_.empty())
        screen->PlaceCompositionCursor(preedit_, preeditCursor_, preeditCursorVisible_ > 0);
    event->accept();
}

// Discards the composition without sending it. The flag covers the EndComposition call, during
// which inputMethodEvent must not react.
void TermView::CancelPreedit()
{
    TermSessionQt* session = GetSession();
    if (preedit_.empty() || !session)
        return;
    clearingPreedit_ = true;
    session->GetScreen()->EndComposition();
    preedit_.clear();
    clearingPreedit_ = false;
}

// Shows the composition again from the text, attributes and cursor saved by the last input-method
// event, so no new event is needed.
void TermView::RedrawPreedit()
{
    TermSessionQt* session = GetSession();
    if (preedit_.empty() || !session)
        return;
    session->GetScreen()->ShowComposition(preedit_, preeditAttributes_);
    if (preeditCursor_ >= 0)
        session->GetScreen()->PlaceCompositionCursor(preedit_, preeditCursor_, preeditCursorVisible_ > 0);
}

QVariant TermView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method uses this rectangle to place its own window near the cursor. toAlignedRect
    // rounds outward, so a fractional rectangle stays fully covered.
    if (query == Qt::ImCursorRectangle)
        return const_cast<TermView*>(this)->display_->GetCursorRect().toAlignedRect();
    return QWidget::inputMethodQuery(query);
}

}  // namespace Halyard
