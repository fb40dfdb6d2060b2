/*
 * Turns a session's tab state into an icon and puts it on the session's sub-window and tab. A
 * state change comes in through WindowFrame::UpdateTab and goes to UpdateSessionTab, which looks
 * for the session's frame in the tab groups, sets its close button, replaces the icon if it
 * differs and then fits the titles. An option change comes in through ApplyOptions, which compares
 * a stored snapshot of the watched options with a new one and runs the full refresh when they
 * differ. The full refresh rebuilds the swatches before it visits the tabs and stores the new
 * snapshot last.
 */
#include "halyard/mainframe/tab_indicators.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>

#include <iterator>
#include <string>

#include "config/model/global_config.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/tab_title_fitting.h"
#include "halyard/session/term_session.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "widgets/widgets/toolbar_pictures.h"

namespace Halyard {

namespace {

const int kImageSize = 16;
const int kSwatchHeight = 16;
// Values of "Status Indicator Style" the code tells apart; any other value shows the pictures.
const int kStyleBackground = 1;
const int kStyleRectangles = 2;

// In tab-state order.
const char* const kImages[] = {"ok_16.png", "cancel_16.png", "info_16.png", "clock_16.png", "lock_16.png"};
// Same order and length as kImages, because one index picks from both: state 2 is info_16.png or
// "New Input Color".
const char* const kColours[] = {"Connected Color", "Disconnected Color", "New Input Color", "Inactivity Color",
                                "Locked Color"};
// What the tabs show; a change of any refreshes them.
const char* const kWatched[] = {"Show Session Tabs",
                                "Show Status Indicators",
                                "Min Tab Width",
                                "Status Indicator Width",
                                "Status Indicator Style",
                                "Connected Color",
                                "Disconnected Color",
                                "New Input Color",
                                "Inactivity Color",
                                "Background Connected Color",
                                "Background Disconnected Color",
                                "Background New Input Color",
                                "Background Inactivity Color",
                                "Locked Color"};

GlobalConfig* Global() { return GetGlobalConfig(); }

// Without a configuration this gives 0, which is not the rectangle style, so pictures are used.
int Style()
{
    GlobalConfig* global = Global();
    return global ? global->GetNumber("Status Indicator Style") : 0;
}

QSize IconSizeFor(int style)
{
    // Only the rectangles have a variable width; with a "Status Indicator Width" of 4 the swatch
    // is 4 by 16 pixels.
    if (style != kStyleRectangles)
        return QSize(kImageSize, kImageSize);
    GlobalConfig* global = Global();
    return QSize(global ? global->GetNumber("Status Indicator Width") : 2, kSwatchHeight);
}

// The tab state when the tab shows an indicator, else -1.
int IndicatorIndex(TermSession* session)
{
    GlobalConfig* global = Global();
    if (!session || !global || !global->GetFlag("Show Status Indicators"))
        return -1;
    int state = session->GetTabState();
    // States outside 0 to 4 count as no indicator, so an index that is not -1 fits both the
    // picture list and the swatch list.
    return state >= 0 && state < int(std::size(kImages)) ? state : -1;
}

}  // namespace

TabIndicators::TabIndicators(MainFrameWindow* window) : QObject(window), m_window(window)
{
    // Of() finds the object by this name among the window's direct children; both strings must
    // stay equal.
    setObjectName("tabIndicators");
    // Background colours are not offered any more: such a choice shows rectangles.
    if (GlobalConfig* global = Global())
        if (global->GetNumber("Status Indicator Style") == kStyleBackground)
            global->SetNumber("Status Indicator Style", kStyleRectangles);
    LoadStatusIcons();
    // Taken after a possible change of the style above, so that the first ApplyOptions does not
    // see that change as a new one.
    m_snapshot = Snapshot();
    window->installEventFilter(this);
}

TabIndicators* TabIndicators::Of(const MainFrameWindow* window)
{
    return window ? window->findChild<TabIndicators*>("tabIndicators", Qt::FindDirectChildrenOnly) : nullptr;
}

void TabIndicators::LoadStatusIcons()
{
    // The pictures do not depend on options and are loaded once. The swatches are made anew on
    // each call and so get new cache keys, which lets UpdateSessionTab notice a changed colour or
    // width.
    if (m_images.empty())
        for (const char* file : kImages)
            m_images.push_back(ActionPicture(":/ClientConfigUiQt/Resources/", file, m_window->style()));
    m_swatches.clear();
    GlobalConfig* global = Global();
    QSize size = IconSizeFor(kStyleRectangles);
    for (const char* key : kColours) {
        QPixmap swatch(size);
        swatch.fill(QColor::fromRgb(ColorRefToQRgb(uint32_t(global ? global->GetNumber(key) : 0))));
        m_swatches.push_back(QIcon(swatch));
    }
}

QIcon TabIndicators::GetSessionIndicatorIcon(TermSession* session) const
{
    int index = IndicatorIndex(session);
    if (index < 0)
        return QIcon();
    // Swatches belong to the tabbed arrangement; separate sub-windows get the 16-pixel picture
    // even when the style is rectangles.
    if (m_window->IsTabbedArrangement() && Style() == kStyleRectangles)
        return m_swatches[size_t(index)];
    return m_images[size_t(index)];
}

void TabIndicators::UpdateSessionTab(TermSession* session)
{
    VMdiClientArea* area = m_window->GetCentralArea();
    if (!area || !session)
        return;
    // The frame's position in creation order is used as its index in the group's tab bar, here as
    // well as in UpdateCloseButton. The search ends at the first frame that shows the session.
    for (VMdiArea* group : area->GetGroups()) {
        const QList<QMdiSubWindow*> frames = group->subWindowList(QMdiArea::CreationOrder);
        for (int i = 0; i < frames.size(); ++i) {
            TermView* view = ViewOfFrame(frames[i]);
            if (!view || view->GetSession() != session)
                continue;
            // Comes before the icon comparison, because the right to close can change while the
            // picture stays the same, for instance with the indicators switched off.
            UpdateCloseButton(group->TabBar(), i, session);
            QIcon icon = GetSessionIndicatorIcon(session);
            // A tab is touched only when its picture changes.
            const char* shown = "tw_indicatorShown";
            QVariant key = frames[i]->property(shown);
            // The validity test matters for a tab without an indicator: a null icon has cache key
            // 0, and so would a property not yet set. Without the test the first update would be
            // skipped and the tab would keep the program's icon.
            if (key.isValid() && key.toLongLong() == icon.cacheKey())
                return;
            frames[i]->setProperty(shown, icon.cacheKey());
            frames[i]->setWindowIcon(icon);
            QTabBar* bar = group->TabBar();
            if (!bar)
                return;
            // The area gave the tab the frame's icon, which falls back to the program's.
            if (i < bar->count())
                bar->setTabIcon(i, icon);
            // The icon size holds for the whole bar, so a tab without an indicator leaves it as
            // the other tabs need it.
            if (!icon.isNull()) {
                QSize wanted = IconSizeFor(Style());
                if (bar->iconSize() != wanted)
                    bar->setIconSize(wanted);
            }
            // A new icon can change the room a tab needs beside its text, so the titles are
            // measured again.
            FitTitles();
            return;
        }
    }
}

void TabIndicators::UpdateCloseButton(QTabBar* bar, int index, TermSession* session)
{
    if (!bar || index >= bar->count())
        return;
    // The style decides whether close buttons sit left or right, and tabButton() finds the button
    // only on the side asked for.
    auto side = QTabBar::ButtonPosition(bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    QWidget* button = bar->tabButton(index, side);
    if (!button)
        return;
    GlobalConfig* global = Global();
    bool disableClose = global && global->GetFlag("Disable Close");
    // A locked session's button is disabled in any case. With "Disable Close" on, an unlocked
    // session's button is disabled while connected and comes back after the disconnect.
    button->setEnabled(!session->IsLocked() && (!disableClose || !session->IsConnected()));
}

void TabIndicators::RefreshTabAppearance()
{
    LoadStatusIcons();
    for (TermViewTab* tab : m_window->GetTabs())
        if (TermView* view = tab ? tab->GetView() : nullptr)
            UpdateSessionTab(view->GetSession());
    // UpdateSessionTab skips the fitting for a tab whose picture stayed the same, so a change of
    // "Min Tab Width" alone takes effect through this call.
    FitTitles();
    m_snapshot = Snapshot();
}

void TabIndicators::FitTitles()
{
    VMdiClientArea* area = m_window->GetCentralArea();
    GlobalConfig* global = Global();
    if (!area || !m_window->IsTabbedArrangement())
        return;
    int minWidth = global ? global->GetNumber("Min Tab Width") : 40;
    for (VMdiArea* group : area->GetGroups()) {
        std::vector<QString> titles;
        for (QMdiSubWindow* frame : group->subWindowList(QMdiArea::CreationOrder)) {
            TermView* view = ViewOfFrame(frame);
            // A frame without a view adds an empty title rather than none, which keeps the list in
            // step with the tab positions.
            titles.push_back(view ? QString::fromUtf8(view->GetSession()->GetTitle().GetString()) : QString());
        }
        FitTabTitles(group->TabBar(), titles, minWidth);
    }
}

// The resize is only observed: the base class returns false and the window still handles the event
// itself.
bool TabIndicators::eventFilter(QObject* watched, QEvent* event)
{
    // The bars take the window's new width first.
    if (watched == m_window && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TabIndicators::FitTitles, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void TabIndicators::ApplyOptions()
{
    if (Snapshot() != m_snapshot)
        RefreshTabAppearance();
}

// The values stand in the order of kWatched, so two snapshots can be compared as whole vectors. An
// option that is not found counts as 0.
std::vector<int32_t> TabIndicators::Snapshot() const
{
    std::vector<int32_t> values;
    GlobalConfig* global = Global();
    for (const char* key : kWatched) {
        // The name decides how an option is read: those beginning with "Show " are flags, the
        // others numbers. A new entry in kWatched has to follow this.
        bool flag = std::string(key).rfind("Show ", 0) == 0;
        if (!global || !global->FindOption(key))
            values.push_back(0);
        else
            values.push_back(flag ? int32_t(global->GetFlag(key)) : global->GetNumber(key));
    }
    return values;
}

// The window is the parent and deletes the object, so the pointer is not kept here.
void InstallTabIndicators(MainFrameWindow* window) { new TabIndicators(window); }

// Does nothing for a window on which no indicators were installed.
void WindowFrame::UpdateTab(TermSession* session)
{
    if (TabIndicators* indicators = TabIndicators::Of(window_))
        indicators->UpdateSessionTab(session);
}

}  // namespace Halyard
