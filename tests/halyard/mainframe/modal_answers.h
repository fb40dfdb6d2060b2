// Answers the modal windows a test's action opens, in order, as a user
// would: each step gets the next modal widget once it is shown.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twtest {

class ModalAnswers {
public:
    using Step = std::function<void(QWidget*)>;

    ModalAnswers()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    void Then(Step step) { m_steps.push_back({std::string(), std::move(step)}); }
    // The next step is for the modal of that object or class name; others
    // that come up meanwhile (a window a nested one returns to) are left alone.
    void ThenFor(const char* name, Step step) { m_steps.push_back({name, std::move(step)}); }
    bool Done() const { return m_steps.empty(); }
    // Titles or texts of every modal answered, in order.
    const std::vector<std::string>& Seen() const { return m_seen; }

    // Typed into the named line edit of the dialog.
    static void Type(QWidget* dialog, const char* edit, const char* text)
    {
        auto* line = dialog->findChild<QLineEdit*>(edit);
        QVERIFY(line);
        line->setFocus();
        QTest::keyClicks(line, text);
    }
    // Types the path into a file dialog's name field and presses Enter.
    static void TypeFileName(QWidget* dialog, const std::string& path)
    {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
    }
    static void Press(QWidget* dialog, QDialogButtonBox::StandardButton which)
    {
        if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
            if (QAbstractButton* button = message->button(QMessageBox::StandardButton(int(which)))) {
                button->click();
                return;
            }
        }
        for (auto* box : dialog->findChildren<QDialogButtonBox*>())
            if (QPushButton* button = box->button(which)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no such button in " << dialog->objectName().toStdString();
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_steps.empty() || modal == m_last || !modal->isVisible())
            return;
        const std::string& wanted = m_steps.front().name;
        if (!wanted.empty() && modal->objectName().toStdString() != wanted &&
            wanted != modal->metaObject()->className())
            return;
        m_last = modal;
        auto* message = qobject_cast<QMessageBox*>(modal);
        m_seen.push_back(message ? message->text().toStdString() : modal->windowTitle().toStdString());
        auto step = std::make_shared<Step>(std::move(m_steps.front().run));
        m_steps.pop_front();
        // Outside this timer's slot: a step may open the next modal inside it.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, [step, target] {
            if (target)
                (*step)(target);
        });
    }

    struct Named {
        std::string name;   // empty: whichever modal comes next
        Step run;
    };
    QTimer m_timer;
    std::deque<Named> m_steps;
    QPointer<QWidget> m_last;
    std::vector<std::string> m_seen;
};

}  // namespace twtest
