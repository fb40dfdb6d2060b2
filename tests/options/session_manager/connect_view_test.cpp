// The session-manager pane in a main window that keeps its placement in the
// global configuration: first start, the three placements and the moves
// between them, the stored record, the entry points' show and focus rules,
// the filter box, and (under Xvfb) the floating rectangle over a restart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMainWindow>
#include <QStyleOptionFrame>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "screenshot_support.h"
#include "tests/foundation/qt_test_loop.h"
#include "session_tree_support.h"
#include "widgets/widgets/auto_hide_bar.h"
#include "options/session_manager/connect_dialog_sink.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/connect_view.h"

namespace {

using twtest::SessionTreeTest;

class SinkWindow : public QMainWindow, public IConnectDialogSink {
public:
    SinkWindow()
    {
        resize(800, 600);
        setCentralWidget(new QWidget);
        companion = new QDockWidget("Queue", this);
        companion->setObjectName("Companion");
        companion->setWidget(new QWidget);
        companion->hide();
        SetConnectDialogSink(this, this);
    }
    ~SinkWindow() override
    {
        SetConnectDialogSink(this, nullptr);
        delete pane;
    }

    QWidget* GetConnectView() override { return pane; }
    DockWindowState GetSessionManagerState() override { return GetGlobalConfig()->GetDockWindowState(); }
    void SetSessionManagerState(const DockWindowState& state) override
    {
        GetGlobalConfig()->SetDockWindowState(state);
    }
    QWidget* GetCompanionDockWidget() override { return withCompanion ? companion : nullptr; }
    bool AttachConnectView(QWidget* view) override
    {
        bool known = pane == view;
        pane = static_cast<ConnectView*>(view);
        return known;
    }
    QWidget* GetMainWindow() override { return this; }
    void ConnectSessions(std::vector<SessionConfig*>& sessions, int mode) override
    {
        for (SessionConfig* s : sessions)
            connected.push_back(s->GetSessionPath().GetString());
        connectMode = mode;
    }
    void DetachConnectView() override { ++detached; }
    void BroadcastSessionChange(bool, bool) override {}
    void RefreshConnectView() override {}

    ConnectView* pane = nullptr;
    QDockWidget* companion;
    bool withCompanion = false;
    std::vector<std::string> connected;
    int connectMode = 0;
    int detached = 0;
};

DockWindowState Record(int placement, int area, int side = 0)
{
    DockWindowState state;
    state.placement = placement;
    state.dockArea = area;
    state.splitSide = side;
    return state;
}

// The record as a fresh load of the saved configuration gives it.
DockWindowState Reloaded()
{
    {
        VProfileStore store(nullptr);
        EXPECT_TRUE(GetGlobalConfig()->Save(store.GetRootKey(), false, false));
    }
    ReleaseGlobalConfig();
    return GetGlobalConfig()->GetDockWindowState();
}

class ConnectViewTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({{"web01", "None", "SFTP", "w1"}, {"mail", "None", "FTP", "m"}});
    }
    void TearDown() override
    {
        window.reset();
        SessionTreeTest::TearDown();
    }
    ConnectView* Open(bool companion = false)
    {
        window.reset(new SinkWindow);
        window->withCompanion = companion;
        if (companion) {
            window->addDockWidget(Qt::BottomDockWidgetArea, window->companion);
            window->companion->show();
        }
        window->show();
        int mode = 0;
        EXPECT_EQ(RunConnectDialog("Connect", true, true, window.get(), mode), kResultCancel);
        twtest::UntilShown(window.get());
        return window->pane;
    }
    void Focus()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }

    std::unique_ptr<SinkWindow> window;
};

TEST_F(ConnectViewTest, FirstStartIsAutoHiddenOnTheLeft)
{
    ConnectView* pane = Open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(window->pane, pane);
    EXPECT_EQ(pane->windowTitle(), "Session Manager");
    EXPECT_TRUE(pane->IsAutoHide());
    EXPECT_EQ(pane->GetDockState(), 2);
    EXPECT_FALSE(pane->isVisible());
    VAutoHideBar* bar = pane->GetAutoHideBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->GetArea(), kAreaLeft);
    EXPECT_EQ(window->toolBarArea(bar), Qt::LeftToolBarArea);
    EXPECT_FALSE(pane->features() & QDockWidget::DockWidgetFloatable);
    // Asked again, the same pane slides out of its bar.
    EXPECT_EQ(ShowConnectView(window.get(), true), pane);
    EXPECT_TRUE(bar->GetPopup()->isVisible());
    EXPECT_TRUE(pane->isVisible());
    pane->ToggleAutoHide();
    pane->ToggleAutoHide();
    DockWindowState state = Reloaded();
    EXPECT_EQ(state.placement, 2);
    EXPECT_EQ(state.dockArea, 0);
    // Nine 32-bit words under the file client's name.
    std::ifstream file(folder.Path() + "/Global.ini");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Session Manager Window State PRTG\"=00000024"), std::string::npos) << text;
}

TEST_F(ConnectViewTest, AStoredRecordPlacesThePane)
{
    struct Case {
        const char* name;
        DockWindowState stored;
        int dockState;
        int areaCode;
        Qt::DockWidgetArea toolkitArea;
    };
    const Case cases[] = {
        {"DockedLeft", Record(0, 0), 0, 0, Qt::LeftDockWidgetArea},
        {"DockedRight", Record(0, 1), 0, 1, Qt::RightDockWidgetArea},
        {"DockedTop", Record(0, 2), 0, 2, Qt::TopDockWidgetArea},
        {"DockedBottom", Record(0, 3), 0, 3, Qt::BottomDockWidgetArea},
        {"UnknownCodeMeansLeft", Record(0, 7), 0, 0, Qt::LeftDockWidgetArea},
        {"AutoHiddenRight", Record(2, 1), 2, 1, Qt::RightDockWidgetArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetDockWindowState(c.stored);
        ConnectView* pane = Open();
        EXPECT_EQ(pane->GetDockState(), c.dockState);
        EXPECT_EQ(pane->GetDockArea(), c.areaCode);
        EXPECT_EQ(pane->isVisible(), c.dockState == 0);
        if (c.dockState == 0) {
            EXPECT_EQ(window->dockWidgetArea(pane), c.toolkitArea);
        } else {
            EXPECT_EQ(window->toolBarArea(pane->GetAutoHideBar()), (Qt::ToolBarArea)c.toolkitArea);
        }
        window.reset();
    }
}

TEST_F(ConnectViewTest, AutoHideOffAndOnAgainIsStored)
{
    ConnectView* pane = Open();
    pane->ToggleAutoHide();
    EXPECT_FALSE(pane->IsAutoHide());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(pane->GetAutoHideBar()->isVisible());
    EXPECT_EQ(window->dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(pane->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(window->GetSessionManagerState().placement, 0);

    // Docked on the right and back into the bar: the bar follows the pane.
    window->addDockWidget(Qt::RightDockWidgetArea, pane);
    pane->OnDockLocationChanged(Qt::RightDockWidgetArea);
    twtest::PumpUntil([&] { return window->GetSessionManagerState().dockArea == 1; });
    EXPECT_EQ(window->GetSessionManagerState().dockArea, 1);
    pane->ToggleAutoHide();
    EXPECT_TRUE(pane->IsAutoHide());
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(pane->GetAutoHideBar()->GetArea(), kAreaRight);
    DockWindowState state = Reloaded();
    EXPECT_EQ(state.placement, 2);
    EXPECT_EQ(state.dockArea, 1);
}

TEST_F(ConnectViewTest, TheFloatButtonFloatsAndDocksThroughTheSink)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 1));
    ConnectView* pane = Open();
    auto* button = pane->findChild<QAbstractButton*>("qt_dockwidget_floatbutton");
    ASSERT_NE(button, nullptr);
    button->click();
    twtest::PumpUntil([&] { return pane->isFloating() && pane->isVisible(); });
    EXPECT_TRUE(pane->isFloating());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->GetDockState(), 1);
    EXPECT_EQ(window->GetSessionManagerState().placement, 1);
    button->click();
    twtest::PumpUntil([&] { return !pane->isFloating() && pane->isVisible(); });
    EXPECT_FALSE(pane->isFloating());
    EXPECT_EQ(window->dockWidgetArea(pane), Qt::RightDockWidgetArea);
    EXPECT_EQ(Reloaded().placement, 0);
}

TEST_F(ConnectViewTest, TheRecordKeepsTheDockedSizeAndTheCompanionSide)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    window->resizeDocks({pane}, {260}, Qt::Horizontal);
    twtest::PumpUntil([&] { return std::abs(pane->widget()->width() - 260) <= 12; });
    QSize content = pane->widget()->size();
    EXPECT_NEAR(content.width(), 260, 12);
    DockWindowState state = Reloaded();
    EXPECT_EQ(state.dockedWidth, content.width());
    EXPECT_EQ(state.dockedHeight, content.height());
    // The next pane asks for the stored width.
    EXPECT_EQ(Open()->widget()->sizeHint().width(), content.width());
    window.reset();
    window.reset();

    // Every side of the companion in the bottom area comes back.
    const char* sides[] = {"Above", "Below", "LeftOf", "RightOf"};
    for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE(sides[side]);
        GetGlobalConfig()->SetDockWindowState(Record(0, 3, side));
        pane = Open(true);
        EXPECT_EQ(window->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
        EXPECT_EQ(pane->GetSplitSide(), side);
        pane->SaveDockState();
        EXPECT_EQ(Reloaded().splitSide, side);
        window.reset();
    }
}

TEST_F(ConnectViewTest, ShowRemembersTheAutoHideForm)
{
    struct Case {
        const char* name;
        DockWindowState stored;
        uint8_t byteAfterHide;
    };
    const Case cases[] = {{"Docked", Record(0, 0), 0}, {"AutoHidden", Record(2, 0), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetDockWindowState(c.stored);
        ConnectView* pane = Open();
        VAutoHideBar* bar = pane->GetAutoHideBar();
        uint8_t mode = 7;
        ConnectViewShow(false, pane, mode);
        EXPECT_EQ(mode, c.byteAfterHide);
        EXPECT_FALSE(pane->isVisible());
        EXPECT_FALSE(bar->isVisible());
        ConnectViewShow(true, pane, mode);
        EXPECT_EQ(pane->IsAutoHide(), c.byteAfterHide == 1);
        EXPECT_EQ(bar->isVisible(), c.byteAfterHide == 1);
        EXPECT_EQ(pane->isVisible(), c.byteAfterHide == 0);
        window.reset();
    }
    // A hidden pane that is neither stays as it is.
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    pane->hide();
    uint8_t mode = 1;
    ConnectViewShow(false, pane, mode);
    EXPECT_EQ(mode, 1);
    ConnectViewShow(true, nullptr, mode);
}

TEST_F(ConnectViewTest, ShowAutoHideOnlyMovesASlidOutPane)
{
    struct Case {
        const char* name;
        DockWindowState stored;
        bool slideOut;
        bool show;
        bool visibleAfter;
    };
    const Case cases[] = {
        {"SlidOutGoesBack", Record(2, 0), true, false, false},
        {"SlidOutStaysOut", Record(2, 0), true, true, true},
        {"BehindTheBarStaysThere", Record(2, 0), false, true, false},
        {"DockedIsLeftAlone", Record(0, 0), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetDockWindowState(c.stored);
        ConnectView* pane = Open();
        Focus();
        if (c.slideOut) {
            ConnectViewFocus(pane);
            twtest::PumpUntil([&] { return pane->isVisible(); });
        }
        ConnectViewShowAutoHide(pane, c.show);
        twtest::UntilQueuedRan();
        EXPECT_EQ(pane->isVisible(), c.visibleAfter);
        if (pane->IsAutoHide()) {
            EXPECT_EQ(pane->GetAutoHideBar()->GetPopup()->isVisible(), c.visibleAfter);
            EXPECT_TRUE(pane->GetAutoHideBar()->isVisible()) << "the bar stays";
        }
        window.reset();
    }
    ConnectViewShowAutoHide(nullptr, true);
}

// Key commands reach the tree only while it has the focus in a visible
// pane, and only through enabled actions.
TEST_F(ConnectViewTest, RunCommandNeedsTheTreesFocusAndAVisiblePane)
{
    const int kRename = 9, kToggleSort = 10, kNoSuchCommand = 99;
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    Focus();
    SessionTreeWidget* tree = pane->GetTree();
    window->centralWidget()->setFocusPolicy(Qt::StrongFocus);
    window->centralWidget()->setFocus();
    int order = tree->GetSortOrder();
    EXPECT_FALSE(ConnectViewRunCommand(pane, kToggleSort)) << "the tree has no focus";
    ConnectViewFocus(pane);
    EXPECT_TRUE(ConnectViewRunCommand(pane, kToggleSort));
    EXPECT_NE(tree->GetSortOrder(), order);
    EXPECT_FALSE(ConnectViewRunCommand(pane, kNoSuchCommand));
    EXPECT_FALSE(ConnectViewRunCommand(pane, -1));
    Select(tree, {"web01"});
    EXPECT_TRUE(ConnectViewRunCommand(pane, kRename));
    EXPECT_TRUE(tree->IsRenaming());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ConnectViewFocus(pane);
    tree->Action("pactionTreeSortToggle")->setEnabled(false);
    EXPECT_FALSE(ConnectViewRunCommand(pane, kToggleSort)) << "a disabled action";
    tree->Action("pactionTreeSortToggle")->setEnabled(true);
    pane->hide();
    order = tree->GetSortOrder();
    EXPECT_FALSE(ConnectViewRunCommand(pane, kToggleSort)) << "a hidden pane";
    EXPECT_EQ(tree->GetSortOrder(), order);
    EXPECT_FALSE(ConnectViewRunCommand(nullptr, kToggleSort));
}

// The content's size hint per dock area: in the bottom area beside the
// companion it asks for nothing, above or below it for its height.
TEST_F(ConnectViewTest, TheContentsSizeHintFollowsTheDockArea)
{
    struct Case {
        const char* name;
        DockWindowState stored;
        bool companion;
        bool wantsWidth;
        bool wantsHeight;
    };
    const Case cases[] = {
        {"Left", Record(0, 0), false, true, false},
        {"Right", Record(0, 1), false, true, false},
        {"Top", Record(0, 2), false, false, true},
        {"BottomAlone", Record(0, 3), false, false, true},
        {"BottomAboveTheCompanion", Record(0, 3, 0), true, false, true},
        {"BottomBelowTheCompanion", Record(0, 3, 1), true, false, true},
        {"BottomLeftOfTheCompanion", Record(0, 3, 2), true, false, false},
        {"BottomRightOfTheCompanion", Record(0, 3, 3), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetDockWindowState(c.stored);
        ConnectView* pane = Open(c.companion);
        QWidget* content = pane->widget();
        QSize hint = content->sizeHint();
        EXPECT_EQ(hint.width(), c.wantsWidth ? content->width() : -1);
        EXPECT_EQ(hint.height(), c.wantsHeight ? content->height() : -1);
        // Floating, the widget's own hint applies.
        pane->setFloating(true);
        EXPECT_GT(content->sizeHint().width(), 0);
        EXPECT_GT(content->sizeHint().height(), 0);
        window.reset();
    }
}

// A fresh pane is wide enough for the filter's whole placeholder and for
// the first group of its toolbar.
TEST_F(ConnectViewTest, AFreshPaneShowsTheWholeFilterPlaceholder)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    FilterEditBox* filter = pane->GetFilterBox();
    ASSERT_FALSE(filter->placeholderText().isEmpty());
    QStyleOptionFrame option;
    option.initFrom(filter);
    option.lineWidth = filter->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, filter);
    QRect contents = filter->style()->subElementRect(QStyle::SE_LineEditContents, &option, filter);
    QMargins margins = filter->textMargins();
    int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    EXPECT_GE(room, filter->fontMetrics().horizontalAdvance(filter->placeholderText())) << filter->width();
}

TEST_F(ConnectViewTest, FocusAndFocusFilterSlideAnAutoHiddenPaneOut)
{
    struct Case {
        const char* name;
        DockWindowState stored;
        bool filter;
    };
    const Case cases[] = {
        {"DockedTree", Record(0, 0), false},
        {"DockedFilter", Record(0, 0), true},
        {"AutoHiddenTree", Record(2, 0), false},
        {"AutoHiddenFilter", Record(2, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetDockWindowState(c.stored);
        ConnectView* pane = Open();
        Focus();
        pane->GetFilterBox()->setText("we");
        if (c.filter)
            ConnectViewFocusFilter(pane);
        else
            ConnectViewFocus(pane);
        QWidget* expected = c.filter ? (QWidget*)pane->GetFilterBox() : (QWidget*)pane->GetTree();
        twtest::PumpUntil([&] { return pane->isVisible() && QApplication::focusWidget() == expected; });
        EXPECT_TRUE(pane->isVisible());
        if (pane->IsAutoHide()) {
            EXPECT_TRUE(pane->GetAutoHideBar()->GetPopup()->isVisible());
        }
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_EQ(pane->FilterHasFocus(), c.filter);
        EXPECT_EQ(ConnectViewHasFocus(pane, false), !c.filter);
        EXPECT_EQ(pane->HasFocus(true), true);
        EXPECT_TRUE(ConnectViewHasFocus(pane, true));
        if (c.filter) {
            EXPECT_EQ(pane->GetFilterBox()->selectedText(), "we");
        }
        window.reset();
    }
}

TEST_F(ConnectViewTest, EscapeInTheFilterClearsThenGivesTheTreeTheFocus)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    Focus();
    ConnectViewFocusFilter(pane);
    QTest::keyClicks(pane->GetFilterBox(), "mail");
    EXPECT_EQ(pane->GetFilterText(), VString("mail"));
    QTest::keyClick(pane->GetFilterBox(), Qt::Key_Escape);
    EXPECT_TRUE(pane->GetFilterBox()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), pane->GetFilterBox());
    QTest::keyClick(pane->GetFilterBox(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), pane->GetTree());
}

TEST_F(ConnectViewTest, ConnectHandsTheSessionsToTheSink)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    GetGlobalConfig()->SetFlag("Open Sessions In Tab", true);
    ConnectView* pane = Open();
    Select(pane->GetTree(), {"web01", "mail"});
    pane->GetTree()->OnConnect();
    EXPECT_EQ(window->connected, (std::vector<std::string>{"mail", "web01"}));
    EXPECT_EQ(window->connectMode, 1);
    window->connected.clear();
    pane->EndDialog(2);
    EXPECT_TRUE(window->connected.empty());
    pane->hide();
    EXPECT_FALSE(pane->ConnectSelectionInTabs(true)) << "a hidden pane connects nothing";
    EXPECT_TRUE(window->connected.empty());
}

TEST_F(ConnectViewTest, EscapeAndFocusLossSlideTheAutoHiddenPaneBack)
{
    struct Case {
        const char* name;
        void (*leave)(SinkWindow* window, ConnectView* pane);
    };
    const Case cases[] = {
        {"EscapeInTheTree", [](SinkWindow*, ConnectView* pane) { QTest::keyClick(pane->GetTree(), Qt::Key_Escape); }},
        {"FocusLeavesTheFilter",
         [](SinkWindow*, ConnectView* pane) {
             // Focus moving within the panel keeps it out.
             pane->AutoHideOnFocusLoss();
             twtest::UntilQueuedRan();
             EXPECT_TRUE(pane->GetAutoHideBar()->GetPopup()->isVisible());
             pane->GetFilterBox()->clearFocus();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectView* pane = Open();
        Focus();
        QWidget* popup = pane->GetAutoHideBar()->GetPopup();
        if (std::string(c.name) == "EscapeInTheTree")
            ConnectViewFocus(pane);
        else
            ConnectViewFocusFilter(pane);
        twtest::PumpUntil([&] { return popup->isVisible() && ConnectViewHasFocus(pane, true); });
        ASSERT_TRUE(popup->isVisible());
        ASSERT_TRUE(ConnectViewHasFocus(pane, true));
        c.leave(window.get(), pane);
        twtest::PumpUntil([&] { return !popup->isVisible(); });
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(pane->IsAutoHide()) << "still behind its bar";
        EXPECT_TRUE(pane->GetAutoHideBar()->isVisible());
    }
    // Docked, neither hides the pane.
    ConnectView* pane = window->pane;
    pane->ToggleAutoHide();
    EXPECT_FALSE(pane->HideAutoHidePane());
    EXPECT_TRUE(pane->isVisible());
}

// The title bar's double click floats a docked pane and docks it again,
// and the record follows; a pane that came back floating is placed first.
TEST_F(ConnectViewTest, ATitleBarDoubleClickFloatsAndDocks)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 1));
    ConnectView* pane = Open();
    auto title = [&pane] { return QPoint(pane->width() / 2, pane->widget()->y() / 2); };
    ASSERT_GT(pane->widget()->y(), 4) << "a title bar above the content";
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, title());
    twtest::PumpUntil([&] { return pane->isFloating(); });
    EXPECT_TRUE(pane->isFloating());
    EXPECT_EQ(Reloaded().placement, 1);

    QMouseEvent again(QEvent::NonClientAreaMouseButtonDblClick, title(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pane, &again);
    twtest::PumpUntil([&] { return !pane->isFloating(); });
    EXPECT_FALSE(pane->isFloating());
    EXPECT_EQ(window->dockWidgetArea(pane), Qt::RightDockWidgetArea);
    DockWindowState state = Reloaded();
    EXPECT_EQ(state.placement, 0);
    EXPECT_EQ(state.dockArea, 1);
    window.reset();

    DockWindowState floating = Record(1, 3);
    floating.left = 100;
    floating.top = 100;
    floating.right = 360;
    floating.bottom = 480;
    GetGlobalConfig()->SetDockWindowState(floating);
    pane = Open();
    ASSERT_TRUE(pane->isFloating());
    QMouseEvent dock(QEvent::NonClientAreaMouseButtonDblClick, title(), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane, &dock);
    twtest::PumpUntil([&] { return !pane->isFloating(); });
    EXPECT_FALSE(pane->isFloating());
    EXPECT_EQ(window->dockWidgetArea(pane), Qt::BottomDockWidgetArea) << "the stored area";
    EXPECT_EQ(Reloaded().placement, 0);
}

TEST_F(ConnectViewTest, AStoredFloatingPaneComesBackFloating)
{
    struct Case {
        const char* name;
        QRect stored;   // null: centred on the main window
        QRect expected;
    };
    const Case cases[] = {
        {"AtItsRectangle", QRect(120, 80, 260, 380), QRect(120, 80, 260, 380)},
        {"ZeroSizedIsCentred", QRect(), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockWindowState state = Record(1, 0);
        if (!c.stored.isNull()) {
            state.left = c.stored.left();
            state.top = c.stored.top();
            state.right = c.stored.left() + c.stored.width();
            state.bottom = c.stored.top() + c.stored.height();
        }
        GetGlobalConfig()->SetDockWindowState(state);
        ConnectView* pane = Open();
        EXPECT_TRUE(pane->isFloating());
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(pane->GetDockState(), 1);
        if (!c.expected.isNull()) {
            EXPECT_EQ(pane->geometry(), c.expected);
        } else {
            QPoint centre = pane->geometry().center() - window->geometry().center();
            // Within the few pixels the floating frame adds.
            EXPECT_LE(centre.manhattanLength(), 8) << "centred on the main window";
        }
        // Docking it places it in the stored area first.
        pane->ToggleFloatState();
        EXPECT_FALSE(pane->isFloating());
        EXPECT_EQ(window->dockWidgetArea(pane), Qt::LeftDockWidgetArea);
        window.reset();
    }
}

TEST_F(ConnectViewTest, ClosingHidesThePaneAndDetachesIt)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    EXPECT_TRUE(pane->close());
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(window->detached, 1);
    EXPECT_EQ(ShowConnectView(window.get(), true), pane) << "shown again, not made again";
    EXPECT_TRUE(pane->isVisible());
}

// Which side of the companion the pane is on, from the two rectangles.
TEST(ConnectViewSplitSide, FromThePaneAndCompanionRectangles)
{
    struct Case {
        const char* name;
        QRect pane, companion;
        int code, side;
    };
    const Case cases[] = {
        {"SideBySideLeft", QRect(0, 400, 200, 100), QRect(200, 400, 600, 100), 3, 2},
        {"SideBySideRight", QRect(600, 400, 200, 100), QRect(0, 400, 600, 100), 3, 3},
        {"BottomAbove", QRect(0, 300, 800, 100), QRect(0, 400, 800, 100), 3, 0},
        {"BottomBelow", QRect(0, 400, 800, 100), QRect(0, 300, 800, 100), 3, 1},
        {"LeftSameLeft", QRect(0, 0, 200, 300), QRect(0, 300, 200, 200), 0, 0},
        {"LeftOtherLeft", QRect(10, 0, 200, 300), QRect(0, 300, 200, 200), 0, 1},
        {"RightOtherRight", QRect(600, 0, 190, 300), QRect(600, 300, 200, 200), 1, 1},
        {"TopAlwaysZero", QRect(0, 100, 800, 100), QRect(0, 0, 800, 100), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectViewBase::SplitSide(c.pane, c.companion, c.code), c.side);
    }
}

class ConnectViewScreens : public ConnectViewTest {};

// Under a window manager-less X server: the floating rectangle over a
// restart, and one shot per placement.
TEST_F(ConnectViewScreens, DISABLED_Shots)
{
    GetGlobalConfig()->SetDockWindowState(Record(0, 0));
    ConnectView* pane = Open();
    twtest::UntilShown(window.get());
    twtest::SaveScreenshot(window.get(), "pane_docked");

    pane->findChild<QAbstractButton*>("qt_dockwidget_floatbutton")->click();
    twtest::PumpUntil([&] { return pane->isFloating() && pane->isVisible(); });
    twtest::UntilShown(pane);
    ASSERT_TRUE(pane->isFloating());
    pane->move(230, 140);
    pane->resize(280, 420);
    twtest::PumpUntil([&] { return pane->pos() == QPoint(230, 140) && pane->size() == QSize(280, 420); });
    twtest::UntilShown(pane);
    QRect frame(pane->frameGeometry().topLeft(), pane->size());
    twtest::SaveScreenshot(pane, "pane_floating");
    window.reset();

    DockWindowState state = Reloaded();
    EXPECT_EQ(state.placement, 1);
    EXPECT_EQ(QRect(state.left, state.top, state.right - state.left, state.bottom - state.top), frame);
    pane = Open();
    twtest::PumpUntil([&] { return pane->isFloating(); });
    twtest::UntilShown(pane);
    EXPECT_TRUE(pane->isFloating());
    EXPECT_EQ(QRect(pane->frameGeometry().topLeft(), pane->size()), frame);
    window.reset();

    GetGlobalConfig()->SetDockWindowState(Record(2, 0));
    pane = Open();
    ConnectViewFocus(pane);
    QWidget* popup = pane->GetAutoHideBar()->GetPopup();
    twtest::PumpUntil([&] { return popup->isVisible(); });
    twtest::UntilShown(popup);
    ASSERT_TRUE(popup->isVisible());
    // Beside the bar, not over it.
    int barRight = pane->GetAutoHideBar()->mapToGlobal(QPoint(0, 0)).x() + pane->GetAutoHideBar()->width();
    EXPECT_GE(popup->geometry().left(), barRight);
    EXPECT_LT(popup->geometry().left(), barRight + 10);
    twtest::SaveScreenshot(window.get(), "pane_auto_hidden_bar");
    twtest::SaveScreenshot(popup, "pane_auto_hidden_out");
}

TEST(ConnectViewScreensRun, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ConnectViewScreens.DISABLED_Shots",
                                    {"pane_docked", "pane_floating", "pane_auto_hidden_bar",
                                     "pane_auto_hidden_out"});
}

}  // namespace
