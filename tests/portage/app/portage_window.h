// Portage itself, in this process: the real application over a configuration
// folder of the test's, its main window and the documents it opens. The
// test's steps run from the event loop while the program runs; it uses the
// window as a user does (menus by the mouse, keys, fields typed into), and
// every modal window is handed to the test or noted and closed. Run under a
// real X server by a driver test (RunScreenshotsUnderXvfb), with the
// pictures saved by SaveScreenshot.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "foundation/runtime/resolver.h"
#include "portage/app/gui_app.h"
#include "portage/explorer/status_line.h"
#include "portage/mainframe/main_frame.h"
#include "portage/views/debug_view.h"
#include "portage/views/explorer_list_view.h"
#include "program_test_support.h"
#include "support/config_without_passphrase.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace twtest {

class PortageWindow {
public:
    explicit PortageWindow(const std::string& name) : folder(name + "-config")
    {
        App();
        if (!GetProcessResolver())
            StartProcessResolver();
        // Started without the connect dialog unless a test asks for it.
        folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    }

    TempDir folder;
    // Called every 10 ms once the main window and its local window exist
    // and no modal window is up; true ends the run.
    std::function<bool(MainFrame*)> step;
    // Called once for each modal window that opens (a box or a dialog);
    // false: it is noted and closed with Escape.
    std::function<bool(QWidget*)> modal;
    // What the user met, in order: "Name" of a dialog, "box: text" of a box.
    std::vector<std::string> met;
    // The entries to choose, in order, in the context menus that open;
    // each is matched by its text without the "&".
    std::vector<std::string> menuChoices;
    int limitMs = 120000;
    bool timedOut = false;
    VUnknownPointer<GuiApp> app;

    // The exit status of the program; `words` follow "portage /F folder".
    // A second run starts the program again over the same folder.
    int Run(const std::vector<std::string>& words = {})
    {
        m_ticks = 0;
        m_ending = m_closing = m_inStep = timedOut = false;
        InitConfigLibrary(1);
        app = VUnknownPointer<GuiApp>(new GuiApp());
        SetApp(app);
        SettleWithoutPassphrase(folder.path());
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] { Tick(); });
        poll.start(10);
        std::vector<std::string> all{"portage", "/F", folder.path()};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<const char*> argv;
        for (const std::string& word : all)
            argv.push_back(word.c_str());
        int status = app->Run(int(argv.size()), argv.data());
        poll.stop();
        SetApp(nullptr);
        // The next run reads its own folder's options.
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        return status;
    }

private:
    void Tick()
    {
        MainFrame* main = app->GetMainFrame();
        if (main == nullptr) {
            // Closed, and still running: a window of the program outlived
            // the main one and keeps it from ending.
            if (m_closing && ++m_ticks % 100 == 0)
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible()) {
                        ADD_FAILURE() << "still open after the main window closed: "
                                      << window->objectName().toStdString();
                        window->close();
                    }
            return;
        }
        if (++m_ticks * 10 > limitMs && !timedOut) {
            timedOut = true;
            ADD_FAILURE() << "the run took longer than " << limitMs << " ms; met: " << ::testing::PrintToString(met)
                          << "; " << WhatIsOpen(main);
            m_ending = true;
        }
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menu->isVisible())
                ChooseInMenu(menu);
            return;
        }
        // A modal window is answered even while a step waits inside it.
        if (QWidget* shown = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            if (timedOut && box && box->button(QMessageBox::Yes))
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            else if (timedOut)
                QTest::keyClick(shown, Qt::Key_Escape);
            else if (shown->isVisible() && !shown->property("tw_seen").toBool())
                Answer(shown);
            else if (m_ending && box && box->button(QMessageBox::Yes) && shown->isVisible() &&
                     shown->property("tw_seen_tick").isValid() &&
                     m_ticks - shown->property("tw_seen_tick").toInt() >= 100)
                // The yes to a question at the end that left the box open, as
                // a click a loaded machine lost, is clicked again.
                ClickYesLater(box);
            return;
        }
        // A close the window refused (a question answered no) is tried again.
        if (m_closing && m_ticks % 100 == 0 && main->isVisible())
            QTimer::singleShot(0, main, [main] { main->close(); });
        if (m_inStep || (!m_ending && app->GetLocalDocument() == nullptr))
            return;
        // Outside the poll's own timer event: a step that opens a modal
        // window waits in it while the poll goes on answering.
        m_inStep = true;
        QTimer::singleShot(0, main, [this, main] {
            bool done = m_ending || !step || step(main);
            m_inStep = false;
            if (done && !m_closing) {
                m_ending = m_closing = true;
                QTimer::singleShot(0, main, [main] { main->close(); });
            }
        });
    }

    // What holds the run up: the modal window on top (and whether it was
    // answered already), a popup, the main window still shown.
    static std::string WhatIsOpen(MainFrame* main)
    {
        std::string open = "main window " + std::string(main->isVisible() ? "shown" : "hidden");
        if (QWidget* popup = QApplication::activePopupWidget())
            open += ", popup " + std::string(popup->metaObject()->className());
        if (QWidget* shown = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            open += ", modal " + (box ? "box: " + box->text().toStdString() : shown->objectName().toStdString()) +
                    (shown->isVisible() ? "" : " (hidden)") +
                    (shown->property("tw_seen").toBool() ? " (answered)" : "");
        }
        return open;
    }

    void ChooseInMenu(QMenu* menu)
    {
        if (menuChoices.empty() || m_ending) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        std::string wanted = menuChoices.front();
        menuChoices.erase(menuChoices.begin());
        for (QAction* action : menu->actions()) {
            if (action->text().remove('&').toStdString() != wanted)
                continue;
            met.push_back("menu: " + wanted + (action->isEnabled() ? "" : " (disabled)"));
            // Outside the poll's timer event: an entry that opens a modal
            // window waits in it while the poll goes on answering.
            if (action->isEnabled()) {
                QPointer<QMenu> target(menu);
                QPoint where = menu->actionGeometry(action).center();
                QTimer::singleShot(0, menu, [target, where] {
                    if (target)
                        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, where);
                });
            } else
                QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        ADD_FAILURE() << "no entry " << wanted << " in the menu";
        QTest::keyClick(menu, Qt::Key_Escape);
    }

    void Answer(QWidget* shown)
    {
        shown->setProperty("tw_seen", true);
        auto* box = qobject_cast<QMessageBox*>(shown);
        met.push_back(box ? "box: " + box->text().toStdString() : shown->objectName().toStdString());
        // While the program ends, a question about open connections is answered yes.
        if (m_ending && box && box->button(QMessageBox::Yes)) {
            ClickYesLater(box);
            return;
        }
        if (!m_ending && modal && modal(shown))
            return;
        QPointer<QWidget> target(shown);
        QTimer::singleShot(0, shown, [target] {
            if (target)
                QTest::keyClick(target, Qt::Key_Escape);
        });
    }

    void ClickYesLater(QMessageBox* box)
    {
        box->setProperty("tw_seen_tick", m_ticks);
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QTimer::singleShot(0, yes, [yes] { QTest::mouseClick(yes, Qt::LeftButton); });
    }

    int m_ticks = 0;
    bool m_ending = false;
    bool m_closing = false;
    bool m_inStep = false;
};

// Chooses a menu entry as a user does: the menu opened from the menu bar,
// the entry clicked with the mouse. False when the entry is not on a menu
// of the bar or is disabled.
inline bool ChooseMenuEntry(QMainWindow* window, const char* actionName)
{
    auto* action = window->findChild<QAction*>(actionName);
    if (action == nullptr)
        return false;
    for (QAction* top : window->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr)
            continue;
        // The menu fills itself as it opens.
        emit menu->aboutToShow();
        if (!menu->actions().contains(action))
            continue;
        window->menuBar()->setActiveAction(top);
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000))
            return false;
        if (!action->isEnabled() || !action->isVisible()) {
            menu->close();
            return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        return true;
    }
    return false;
}

// The visible window of that kind: "SessionExplorerFrame" or
// "LocalExplorerFrame".
inline QWidget* VisibleFrame(QWidget* main, const char* kind)
{
    for (QWidget* frame : main->findChildren<QWidget*>(kind))
        if (frame->isVisible())
            return frame;
    return nullptr;
}

// The file list of a window, and the row with that name in it.
inline QAbstractItemView* FileList(QWidget* frame)
{
    return frame ? frame->findChild<ExplorerListView*>() : nullptr;
}

inline QModelIndex RowNamed(QAbstractItemView* list, const QString& name)
{
    QAbstractItemModel* model = list ? list->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        if (model->data(model->index(row, 0)).toString() == name)
            return model->index(row, 0);
    return QModelIndex();
}

// A click on the row (or, without a name, on the list's empty part below
// the rows), then the context menu a right click there opens; the harness
// chooses in it from menuChoices. False when the row is not listed.
inline bool RightClickInList(QAbstractItemView* list, const QString& name)
{
    if (list == nullptr)
        return false;
    QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 4);
    if (!name.isEmpty()) {
        QModelIndex row = RowNamed(list, name);
        if (!row.isValid())
            return false;
        list->scrollTo(row);
        at = list->visualRect(row).center();
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return true;
}

inline bool DoubleClickRow(QAbstractItemView* list, const QString& name)
{
    QModelIndex row = RowNamed(list, name);
    if (!row.isValid())
        return false;
    list->scrollTo(row);
    QPoint at = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// Whether the active window is idle, as its Stop command shows it.
inline bool StopIsOff(MainFrame* main)
{
    main->RefreshNow();
    QAction* stop = main->Action("actionViewStop");
    return stop && !stop->isEnabled();
}

// An address typed into the connect bar and Return.
inline void TypeIntoConnectBar(QMainWindow* main, const std::string& address)
{
    auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
    ASSERT_NE(bar, nullptr);
    bar->setFocus();
    QTest::keyClicks(bar, QString::fromStdString(address));
    QTest::keyClick(bar, Qt::Key_Return);
}

// The status line of the visible session window: its whole text, or what
// the bar shows of it.
inline std::string SessionStatus(QWidget* main, bool shown = false)
{
    QWidget* frame = VisibleFrame(main, "SessionExplorerFrame");
    auto* bar = frame ? frame->findChild<StatusLine*>("ExplorerStatusBar") : nullptr;
    if (bar == nullptr)
        return std::string();
    return (shown ? bar->currentMessage() : bar->GetText()).toStdString();
}

// The visible session window's log pane, as lines with their marks.
inline std::vector<std::string> LogPaneLines(QWidget* main)
{
    std::vector<std::string> lines;
    for (DebugView* pane : main->findChildren<DebugView*>()) {
        if (!pane->isVisible())
            continue;
        const LogLineRing& ring = pane->Lines();
        for (uint32_t i = 0; i < ring.GetCount(); ++i)
            lines.push_back(ring.Line(i).text);
    }
    return lines;
}

inline bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Types into a field of the dialog found by its object name, replacing
// what it held.
inline bool TypeInto(QWidget* dialog, const char* fieldName, const std::string& text)
{
    auto* field = dialog->findChild<QLineEdit*>(fieldName);
    if (field == nullptr || !field->isEnabled())
        return false;
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
    return true;
}

// Chooses the entry of a combo box with that text through the keyboard.
inline bool ChooseInCombo(QWidget* dialog, const char* comboName, const QString& text)
{
    auto* combo = dialog->findChild<QComboBox*>(comboName);
    if (combo == nullptr)
        return false;
    int wanted = combo->findText(text);
    if (wanted < 0)
        return false;
    combo->setFocus();
    while (combo->currentIndex() != wanted) {
        int before = combo->currentIndex();
        QTest::keyClick(combo, before < wanted ? Qt::Key_Down : Qt::Key_Up);
        if (combo->currentIndex() == before)
            return false;
    }
    return true;
}

}  // namespace twtest
