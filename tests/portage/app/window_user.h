// The whole program driven as a user drives it: GuiApp runs its own event
// loop on the main thread with a fresh configuration folder, while the
// test's steps run on a thread of their own, wait for what the window
// shows and post the clicks and keys into the window's thread. A modal
// dialog the program opens runs its own loop there and the steps go on
// against it. Run under Xvfb by a test of the file (RunScreenshotsUnderXvfb).
//
//     twtest::PortageRun run(folder);
//     run.Start([&](twtest::WindowUser& user) {
//         user.Menu({"&File", "E&xit"});
//     });
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "../../options/screenshot_support.h"
#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "foundation/runtime/resolver.h"
#include "portage/app/gui_app.h"
#include "portage/mainframe/main_frame.h"
#include "ssh/settings/ssh2_global_config.h"
#include "program_test_support.h"
#include "support/config_without_passphrase.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace twtest {

// A menu or item text as the user reads it: without its accelerator marks
// and its shortcut.
inline QString PlainMenuText(QString text)
{
    text = text.section('\t', 0, 0);
    text.remove(QRegExp("&(?!&)"));
    return text.trimmed();
}

// Folders `prefix`-first-PID holding first.txt and `prefix`-second-PID
// holding second.txt in the sshd's password account.
inline std::vector<std::string> MakeFirstAndSecondFolders(const SshdPeer& sshd, const std::string& prefix,
                                                          TempDir& files)
{
    std::vector<std::string> folders;
    for (const char* name : {"first", "second"})
        folders.push_back(MakeAccountFolder(sshd, prefix + "-" + name + "-" + std::to_string(getpid()), files,
                                            std::string(name) + ".txt", "text\n"));
    return folders;
}

class WindowUser {
public:
    explicit WindowUser(GuiApp* app) : app_(app) {}

    // Runs `work` in the window's thread and hands back its result.
    template <class F>
    auto Gui(F work) -> decltype(work())
    {
        using Result = decltype(work());
        // Asked from inside another step's look: already there.
        if (QThread::currentThread() == qApp->thread())
            return work();
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(qApp, [&] { work(); }, Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }
    // Runs `work` in the window's thread later; it may open a modal dialog.
    void Post(std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }
    // Polls `done` in the window's thread until it holds; false after `ms`
    // (by default long enough for a queued transfer's own connection and
    // login at load 50).
    bool WaitFor(const std::function<bool()>& done, int ms = 90000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Gui(done)) {
            if (clock.elapsed() > ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Lets the window's thread run for about `ms` (a user's pause).
    void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    GuiApp* app() const { return app_; }
    MainFrame* Main() const { return app_->GetMainFrame(); }

    // The modal dialog or box now open when its object name (or, for a
    // message box, its title) is `name`; null when another or none is.
    QWidget* Modal(const std::string& name = std::string())
    {
        return Gui([&]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || name.empty())
                return modal;
            if (modal->objectName().toStdString() == name || modal->windowTitle().toStdString() == name)
                return modal;
            return nullptr;
        });
    }
    // Waits for that modal window; null (with a failure) when it does not come.
    QWidget* WaitModal(const std::string& name, int ms = 30000)
    {
        QWidget* found = nullptr;
        if (!WaitFor([&] { return (found = ModalNow(name)) != nullptr; }, ms)) {
            QWidget* other = Modal();
            ADD_FAILURE() << "no " << name << " came; open: "
                          << (other ? Gui([&] { return DescribeWindow(other); }) : std::string("nothing"));
            return nullptr;
        }
        return found;
    }
    // The open message box's text, waited for; empty when none comes.
    std::string WaitBox(int ms = 30000)
    {
        QMessageBox* box = nullptr;
        if (!WaitFor([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; },
                     ms))
            return std::string();
        return Gui([&] { return box->text().toStdString(); });
    }
    // Presses the standard button of the open message box and waits until
    // that box is gone; pressed again while it stays, as a user would when
    // a click went astray on a loaded machine.
    void Answer(QMessageBox::StandardButton button)
    {
        QPointer<QMessageBox> box =
            Gui([] { return QPointer<QMessageBox>(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); });
        auto open = [&] { return Gui([&] { return !box.isNull() && box->isVisible(); }); };
        for (int tries = 0; tries < 30 && open(); ++tries) {
            Post([box, button] {
                if (box && box->isVisible())
                    if (QAbstractButton* b = box->button(button))
                        QTest::mouseClick(b, Qt::LeftButton);
            });
            WaitFor([&] { return box.isNull() || !box->isVisible(); }, 2000);
        }
        if (open())
            ADD_FAILURE() << "the box stays open: "
                          << Gui([&] { return box ? DescribeWindow(box.data()) : std::string("gone"); });
    }
    // Waits until no modal window is open any more.
    bool WaitGone(int ms = 30000)
    {
        return WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, ms);
    }

    // Opens the menu bar's menu and clicks the item with the mouse, as a
    // user would; false (with a failure) when the item is missing or
    // disabled. The menu runs its own update before it shows.
    bool Menu(const std::vector<std::string>& path)
    {
        QMenuBar* bar = Gui([&] { return Main()->menuBar(); });
        return MenuOf(bar, path);
    }
    // The same through a context menu the program opened.
    bool ClickMenuItem(QMenu* menu, const std::string& item)
    {
        Picked picked = Pick(menu, item);
        if (picked == Picked::kMenuClosed)
            ADD_FAILURE() << "the menu closed before " << item << " was chosen";
        return picked == Picked::kChosen;
    }
    // Whether the item of that menu shows enabled when the menu opens; the
    // menu is closed again.
    bool MenuItemEnabled(const std::vector<std::string>& path)
    {
        QMenuBar* bar = Gui([&] { return Main()->menuBar(); });
        QMenu* menu = OpenTopMenu(bar, path.front());
        if (menu == nullptr)
            return false;
        bool enabled = Gui([&] {
            for (QAction* a : menu->actions())
                if (PlainMenuText(a->text()).toStdString() == path.back())
                    return a->isEnabled();
            return false;
        });
        Post([menu] { menu->close(); });
        WaitFor([&] { return !menu->isVisible(); }, 5000);
        return enabled;
    }
    // The context menu of a list, opened with the right button on a row
    // (or on its empty space for an empty name); null when none opens.
    QMenu* ContextMenu(QAbstractItemView* view, const std::string& row = std::string())
    {
        QPoint at = Gui([&] {
            QModelIndex index = RowIndex(view, row);
            return index.isValid() ? view->visualRect(index).center()
                                   : QPoint(view->viewport()->width() / 2, view->viewport()->height() - 4);
        });
        std::vector<QMenu*> before = Gui([] { return ShownMenus(); });
        Post([view, at] {
            QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, at);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
        });
        QMenu* opened = nullptr;
        WaitFor(
            [&] {
                for (QMenu* m : ShownMenus())
                    if (std::find(before.begin(), before.end(), m) == before.end())
                        opened = m;
                return opened != nullptr;
            },
            10000);
        return opened;
    }

    // A click on the row of the list with that first-column text.
    bool ClickRow(QAbstractItemView* view, const std::string& row, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        return Gui([&] {
            QModelIndex index = RowIndex(view, row);
            if (!index.isValid())
                return false;
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, view->visualRect(index).center());
            return true;
        });
    }
    bool DoubleClickRow(QAbstractItemView* view, const std::string& row)
    {
        QPoint at = Gui([&] {
            QModelIndex index = RowIndex(view, row);
            if (!index.isValid())
                return QPoint(-1, -1);
            view->scrollTo(index);
            QPoint point = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            return point;
        });
        if (at.x() < 0)
            return false;
        Post([view, at] { QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at); });
        return true;
    }
    // A key pressed in a widget (the focused one of the window when null).
    void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        Post([widget, key, keys] {
            QWidget* target = widget ? widget : QApplication::focusWidget();
            if (target)
                QTest::keyClick(target, key, keys);
        });
    }
    // Text typed into a line edit, which gets the focus first.
    void Type(QWidget* widget, const std::string& text)
    {
        Gui([&] {
            widget->setFocus();
            QTest::keyClicks(widget, QString::fromStdString(text));
        });
    }
    // The password typed into the program's prompt, then Return.
    bool EnterPassword(const std::string& password)
    {
        QWidget* prompt = WaitModal("PasswordDialog");
        if (prompt == nullptr)
            return false;
        QLineEdit* edit = Gui([&] { return prompt->findChild<QLineEdit*>("peditPassword"); });
        if (edit == nullptr)
            return false;
        Type(edit, password);
        Key(edit, Qt::Key_Return);
        return WaitFor([&] { return ModalNow("PasswordDialog") == nullptr; });
    }
    // Saved under the build's "screenshots" folder.
    void Shot(QWidget* widget, const std::string& name)
    {
        Gui([&] { SaveScreenshot(widget, name); });
    }

    // The local window and the (first) session window; null when not open.
    QWidget* LocalWindow() { return Frame("LocalExplorerFrame"); }
    QWidget* SessionWindow() { return Frame("SessionExplorerFrame"); }
    QWidget* Frame(const char* name)
    {
        return Gui([&]() -> QWidget* {
            MainFrame* main = Main();
            return main ? main->findChild<QWidget*>(name) : nullptr;
        });
    }
    // The file list of a window, once it is shown.
    QAbstractItemView* FileList(QWidget* window)
    {
        QAbstractItemView* list = nullptr;
        WaitFor([&] { return window && (list = VisibleChild(window, "ExplorerListView")) != nullptr; }, 10000);
        return list;
    }
    QAbstractItemView* Queue()
    {
        return Gui([&] { return Main()->findChild<QAbstractItemView*>("TransferQueueView"); });
    }
    // An address typed into the connect bar, then Return; with a password,
    // typed into the program's prompt. True once the session window it
    // opened lists the row `listed`.
    bool Connect(const std::string& address, const std::string& password, const std::string& listed)
    {
        QLineEdit* bar = Gui([&] { return Main()->findChild<QLineEdit*>("quickConnectBar"); });
        if (bar == nullptr) {
            ADD_FAILURE() << "no connect bar";
            return false;
        }
        // A row of a window open before, such as "..", says nothing of the new one.
        QList<QWidget*> before = Gui([&] { return Main()->findChildren<QWidget*>("SessionExplorerFrame"); });
        Type(bar, address);
        Key(bar, Qt::Key_Return);
        if (!password.empty() && !EnterPassword(password))
            return false;
        bool shown = WaitFor(
            [&] {
                // Any new session window: it may not be the first.
                for (QWidget* session : Main()->findChildren<QWidget*>("SessionExplorerFrame")) {
                    if (before.contains(session))
                        continue;
                    QAbstractItemView* list = VisibleChild(session, "ExplorerListView");
                    if (list && RowIndex(list, listed).isValid())
                        return true;
                }
                return false;
            },
            30000);
        if (!shown)
            ADD_FAILURE() << "no new session window lists " << listed;
        return shown;
    }
    // Rows of the session window copied (its list's context menu) and
    // pasted into the local window's shown folder (its empty space's menu).
    bool CopyIntoLocal(const std::vector<std::string>& names)
    {
        QWidget* session = SessionWindow();
        Activate(session);
        QAbstractItemView* remote = FileList(session);
        if (remote == nullptr)
            return false;
        for (size_t i = 0; i < names.size(); ++i)
            if (!ClickRow(remote, names[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier)) {
                ADD_FAILURE() << "no row " << names[i];
                return false;
            }
        QMenu* menu = ContextMenu(remote, names.front());
        if (menu == nullptr || !ClickMenuItem(menu, "Copy"))
            return false;
        QWidget* local = LocalWindow();
        Activate(local);
        QAbstractItemView* list = FileList(local);
        menu = list ? ContextMenu(list) : nullptr;
        return menu != nullptr && ClickMenuItem(menu, "Paste");
    }

    // Saved sessions "first" and "second" opening in `folders`, each
    // connected in turn: "second" is the window the user is in.
    bool ConnectFirstAndSecond(const SshdPeer& sshd, const std::vector<std::string>& folders)
    {
        SaveSftpSession("first", sshd, folders[0]);
        SaveSftpSession("second", sshd, folders[1]);
        return Connect("/S first", sshd.password(), "first.txt") && Connect("/S second", sshd.password(), "second.txt");
    }

    // A saved SFTP session `name` of the sshd's password account, opening
    // in `folder`; it logs in after the password prompt.
    void SaveSftpSession(const std::string& name, const SshdPeer& sshd, const std::string& folder)
    {
        Gui([&] { SaveSftpPasswordSession(name, sshd, folder); });
    }
    // What the open modal window is: its object name, title and, for a
    // message box, its text.
    std::string DescribeModal()
    {
        return Gui([&] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal ? DescribeWindow(modal) : std::string();
        });
    }

    // The window's tab clicked, so that it comes to the front.
    void Activate(QWidget* frame)
    {
        Gui([&] {
            auto* sub = qobject_cast<QMdiSubWindow*>(frame);
            QMdiArea* area = sub ? sub->mdiArea() : nullptr;
            if (area == nullptr)
                return;
            for (QTabBar* tabs : area->findChildren<QTabBar*>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isVisible() && tabs->tabText(i) == sub->windowTitle()) {
                        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
                        return;
                    }
            area->setActiveSubWindow(sub);
        });
        WaitFor([&] { return frame->isVisible(); }, 5000);
    }

    // The visible list (file list, tree, queue...) inside `within` whose
    // object name is `name`, or the first visible one whose first column
    // shows a row `row`.
    QAbstractItemView* List(QWidget* within, const char* name)
    {
        return Gui([&]() -> QAbstractItemView* {
            for (QAbstractItemView* view : within->findChildren<QAbstractItemView*>(name))
                if (view->isVisible())
                    return view;
            return nullptr;
        });
    }
    bool ShowsRow(QAbstractItemView* view, const std::string& row)
    {
        return Gui([&] { return RowIndex(view, row).isValid(); });
    }
    // The text of a cell of the row whose first column is `row`.
    std::string Cell(QAbstractItemView* view, const std::string& row, int column)
    {
        return Gui([&] {
            QModelIndex index = RowIndex(view, row);
            if (!index.isValid())
                return std::string();
            return index.sibling(index.row(), column).data().toString().toStdString();
        });
    }
    static QModelIndex RowIndex(QAbstractItemView* view, const std::string& row, QModelIndex parent = QModelIndex())
    {
        QAbstractItemModel* model = view->model();
        if (model == nullptr || row.empty())
            return QModelIndex();
        for (int i = 0; i < model->rowCount(parent); ++i) {
            QModelIndex index = model->index(i, 0, parent);
            if (index.data().toString().toStdString() == row)
                return index;
        }
        return QModelIndex();
    }

private:
    QWidget* ModalNow(const std::string& name)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return nullptr;
        if (modal->objectName().toStdString() == name || modal->windowTitle().toStdString() == name)
            return modal;
        return nullptr;
    }
    static std::string DescribeWindow(QWidget* w)
    {
        std::string text = w->objectName().toStdString() + " \"" + w->windowTitle().toStdString() + "\"";
        if (auto* box = qobject_cast<QMessageBox*>(w))
            text += ": " + box->text().toStdString();
        return text;
    }
    static QAbstractItemView* VisibleChild(QWidget* within, const char* name)
    {
        for (QAbstractItemView* view : within->findChildren<QAbstractItemView*>(name))
            if (view->isVisible())
                return view;
        return nullptr;
    }
    static std::vector<QMenu*> ShownMenus()
    {
        std::vector<QMenu*> menus;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w))
                if (m->isVisible())
                    menus.push_back(m);
        return menus;
    }
    static std::string MenuTexts(QMenu* menu)
    {
        std::string texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts += "[" + PlainMenuText(a->text()).toStdString() + "]";
        return texts;
    }
    QMenu* OpenTopMenu(QMenuBar* bar, const std::string& title)
    {
        QAction* top = Gui([&]() -> QAction* {
            for (QAction* a : bar->actions())
                if (PlainMenuText(a->text()).toStdString() == PlainMenuText(QString::fromStdString(title)).toStdString())
                    return a;
            return nullptr;
        });
        if (top == nullptr || Gui([&] { return top->menu(); }) == nullptr) {
            ADD_FAILURE() << "no menu " << title;
            return nullptr;
        }
        QMenu* menu = Gui([&] { return top->menu(); });
        Post([bar, top] { QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center()); });
        if (!WaitFor([&] { return menu->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the menu " << title << " did not open";
            return nullptr;
        }
        return menu;
    }
    // What became of a menu item the mouse went for: chosen (a submenu:
    // shown), not there or disabled (a failure is added), or its menu had
    // gone before the mouse reached it.
    enum class Picked { kChosen, kFailed, kMenuClosed };

    Picked Pick(QMenu* menu, const std::string& item)
    {
        QAction* action = Gui([&]() -> QAction* {
            for (QAction* a : menu->actions())
                if (PlainMenuText(a->text()).toStdString() == item)
                    return a;
            return nullptr;
        });
        if (action == nullptr) {
            ADD_FAILURE() << "the menu has no " << item << ": " << Gui([&] { return MenuTexts(menu); });
            return Picked::kFailed;
        }
        if (!Gui([&] { return action->isEnabled(); })) {
            ADD_FAILURE() << item << " is disabled";
            Post([menu] { menu->close(); });
            return Picked::kFailed;
        }
        // The toolkit closes open menus when the program loses the input
        // focus, even for a moment (a display without a window manager,
        // under load): an item of a menu gone is not chosen, and a submenu
        // that never showed still lists what it held the last time.
        if (QMenu* sub = Gui([&] { return action->menu(); })) {
            Post([menu, action] {
                if (menu->isVisible())
                    menu->setActiveAction(action);
            });
            if (!WaitFor([&] { return sub->isVisible() || !menu->isVisible(); }, 10000)) {
                ADD_FAILURE() << "the submenu " << item << " did not open";
                return Picked::kFailed;
            }
            return Gui([&] { return sub->isVisible(); }) ? Picked::kChosen : Picked::kMenuClosed;
        }
        auto clicked = std::make_shared<std::atomic<int>>(0);
        Post([menu, action, clicked] {
            if (!menu->isVisible()) {
                *clicked = 2;
                return;
            }
            *clicked = 1;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        });
        WaitFor([&] { return *clicked != 0; });
        return *clicked == 1 ? Picked::kChosen : Picked::kMenuClosed;
    }

    // The path opened from the menu bar and its last item chosen; a path
    // whose menus closed under the mouse is opened again, as a user would.
    bool MenuOf(QMenuBar* bar, const std::vector<std::string>& path)
    {
        const int attempts = 3;
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            QMenu* menu = OpenTopMenu(bar, path.front());
            if (menu == nullptr)
                return false;
            Picked picked = Picked::kChosen;
            for (size_t i = 1; i < path.size() && picked == Picked::kChosen; ++i) {
                std::string item = PlainMenuText(QString::fromStdString(path[i])).toStdString();
                QMenu* sub = Gui([&]() -> QMenu* {
                    for (QAction* a : menu->actions())
                        if (PlainMenuText(a->text()).toStdString() == item)
                            return a->menu();
                    return nullptr;
                });
                picked = Pick(menu, item);
                if (picked == Picked::kChosen && i + 1 < path.size()) {
                    if (sub == nullptr) {
                        ADD_FAILURE() << item << " opens no submenu";
                        return false;
                    }
                    menu = sub;
                }
            }
            if (picked != Picked::kMenuClosed)
                return picked == Picked::kChosen;
            // Whatever is still open goes before the next try.
            Post([] {
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
            WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
        }
        ADD_FAILURE() << "the menus closed under the mouse " << attempts << " times";
        return false;
    }

    GuiApp* app_;
};

// The program over a configuration folder of its own, its steps on a thread.
class PortageRun {
public:
    // `global` holds lines for Global.ini besides the no-passphrase mark.
    explicit PortageRun(const std::string& global = std::string())
    {
        App();
        if (!GetProcessResolver())
            StartProcessResolver();
        folder_.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n" + global);
        SettleWithoutPassphrase(folder_.path());
    }
    const TempDir& folder() const { return folder_; }

    // Starts the program and, once its local window is up, the steps; the
    // program is closed (File > Exit) after the steps unless they ended it.
    // The exit status.
    int Run(const std::function<void(WindowUser&)>& steps, const std::vector<std::string>& extraWords = {})
    {
        InitConfigLibrary(1);
        VUnknownPointer<GuiApp> app(new GuiApp());
        SetApp(app);
        std::atomic<bool> finished{false};
        std::thread user;
        auto* start = new QTimer(qApp);
        QObject::connect(start, &QTimer::timeout, [&, start] {
            if (app->GetMainFrame() == nullptr || app->GetLocalDocument() == nullptr)
                return;
            start->stop();
            start->deleteLater();
            app->GetMainFrame()->resize(1280, 860);
            user = std::thread([&] {
                WindowUser window(app.Get());
                steps(window);
                // Anything left open is closed, then the window; its question
                // about the open connections is answered Yes.
                for (int i = 0; i < 20 && window.Modal() != nullptr; ++i) {
                    window.Post([] {
                        if (QWidget* modal = QApplication::activeModalWidget())
                            modal->close();
                    });
                    window.Pause(100);
                }
                if (window.Gui([&] { return app->GetMainFrame() != nullptr; }))
                    window.Post([&app] {
                        if (app->GetMainFrame())
                            app->GetMainFrame()->close();
                    });
                for (int i = 0; i < 100 && window.Gui([&] { return app->GetMainFrame() != nullptr; }); ++i) {
                    window.Post([] {
                        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        if (box && box->button(QMessageBox::Yes))
                            box->button(QMessageBox::Yes)->click();
                    });
                    window.Pause(100);
                }
                finished = true;
            });
        });
        start->start(20);
        // A program that has not ended 30 s after the steps is stopped.
        int ticksAfterSteps = 0;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (finished && ++ticksAfterSteps == 300) {
                ADD_FAILURE() << "the program did not end after its steps";
                QCoreApplication::exit(99);
            }
        });
        guard.start(100);
        std::vector<const char*> words{"portage", "/F", folder_.path().c_str()};
        for (const std::string& word : extraWords)
            words.push_back(word.c_str());
        int status = app->Run(int(words.size()), words.data());
        guard.stop();
        // Steps still asking the window's thread are answered until they end.
        while (user.joinable() && !finished) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (user.joinable())
            user.join();
        SetApp(nullptr);
        // The next run reads its own folder's options.
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        return status;
    }

private:
    TempDir folder_{"portage-run"};
};

}  // namespace twtest
