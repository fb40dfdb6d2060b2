// What the widget-library tests share: one application object, and a watch
// that answers the next message box or modal dialog from the event loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace twtest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "widgets_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        QCoreApplication::setApplicationName("WidgetTest");
        return made;
    }();
    return *app;
}

// The visible top-level widget of type T, newest first; null when none.
template <class T>
T* FindShown()
{
    QWidgetList windows = QApplication::topLevelWidgets();
    for (int i = windows.size() - 1; i >= 0; --i)
        if (auto* w = qobject_cast<T*>(windows[i]))
            if (w->isVisible())
                return w;
    return nullptr;
}

inline void PressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// What a message box showed.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    uint32_t code = 0;           // the message code, 0 for a text without one
    QWidget* parent = nullptr;   // the window it was shown over
    Qt::TextFormat format = Qt::AutoText;
};

// Polls for the next shown message box, records it and presses `press`
// (NoButton: closes it with Escape). Arm it before the call that shows one.
// Given several presses, it answers that many boxes in turn.
class MessageBoxWatch {
public:
    explicit MessageBoxWatch(QMessageBox::StandardButton press = QMessageBox::NoButton)
        : MessageBoxWatch(std::vector<QMessageBox::StandardButton>{press})
    {
    }
    explicit MessageBoxWatch(std::vector<QMessageBox::StandardButton> presses) : presses_(std::move(presses))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // The first box; every box answered, in order.
    const SeenBox& seen() const { return all_.empty() ? seen_ : all_.front(); }
    const std::vector<SeenBox>& all() const { return all_; }

private:
    void Poll()
    {
        QMessageBox* box = FindShown<QMessageBox>();
        if (!box)
            return;
        QMessageBox::StandardButton press_ = presses_[all_.size()];
        if (all_.size() + 1 >= presses_.size())
            timer_.stop();
        seen_ = SeenBox();
        seen_.shown = true;
        seen_.title = box->windowTitle();
        seen_.text = box->text();
        seen_.icon = box->icon();
        seen_.modality = box->windowModality();
        seen_.code = box->property("tw_message_code").toUInt();
        seen_.parent = box->parentWidget();
        seen_.format = box->textFormat();
        for (QAbstractButton* b : box->buttons())
            seen_.buttons.push_back(box->standardButton(b));
        seen_.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                   : QMessageBox::NoButton;
        all_.push_back(seen_);
        if (press_ != QMessageBox::NoButton && box->button(press_))
            box->button(press_)->click();
        else
            PressEscape(box);
    }

    std::vector<QMessageBox::StandardButton> presses_;
    QTimer timer_;
    SeenBox seen_;
    std::vector<SeenBox> all_;
};

// Hands each modal dialog that opens, once, to `answer`, from a zero-delay
// timer, so that nested modal runs are answered too.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QDialog*)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(0);
    }

private:
    void Poll()
    {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || modal->property("tw_answered").toBool())
            return;
        modal->setProperty("tw_answered", true);
        answer_(modal);
    }

    std::function<void(QDialog*)> answer_;
    QTimer timer_;
};

// Runs `step` from the event loop once the current modal run has started.
inline void Later(std::function<void()> step, int ms = 0)
{
    QTimer::singleShot(ms, std::move(step));
}

}  // namespace twtest
