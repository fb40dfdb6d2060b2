/*
 * Keeps the list of terminal views and carries the sessions' requests to them: sizes, settings,
 * fonts, blinking and the context menu. StartFrameTimer arms the frame timer, each timeout runs
 * one idle turn over the sessions, and the timer stops once a turn finds no data. Some window
 * actions are only counted or recorded for the getters. The views are held as plain pointers, so
 * RemoveView must come before a view is destroyed.
 */
#include "halyard/view/main_frame.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>

#include <algorithm>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

MainFrame::MainFrame()
{
    frameTimer_.setInterval(kFrameWaitMs);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        // While the sessions have output the turns follow one another, with
        // the paints and the input between them; the first waits a little,
        // so that what arrives together is taken together.
        if (RunIdleTurn()) {
            frameTimer_.setInterval(0);
        } else {
            // The timer now sleeps until StartFrameTimer is called; the longer interval is put
            // back for that first wait.
            frameTimer_.stop();
            frameTimer_.setInterval(kFrameWaitMs);
        }
    });
    connect(&blink_, &QTimer::timeout, this, &MainFrame::Blink);
    idle_.setInterval(1000);
    idle_.start();
}

MainFrame::~MainFrame() = default;

void MainFrame::AddView(TermView* view) { views_.push_back(view); }

void MainFrame::RemoveView(TermView* view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    // The view must still have its session here, or lastTurn_ could go on pointing to a session
    // that is gone by the next idle turn.
    if (lastTurn_ == view->GetSession())
        lastTurn_ = nullptr;
}

QList<ITermViewTab*> MainFrame::GetTabs()
{
    QList<ITermViewTab*> tabs;
    for (TermView* view : views_)
        tabs.append(view->GetTab());
    return tabs;
}

bool MainFrame::RunIdleTurn()
{
    // The qualified name reaches the free function, which this method's own name hides. lastTurn_
    // goes by address so that its position can be carried from turn to turn.
    return Halyard::RunIdleTurn(this, &lastTurn_, [](TermSession* session) {
        return session && session->OnDataAvailable();
    });
}

void MainFrame::ExecuteKeyFunction(TermSession* session, int function, const VString& argument, const VString&,
                                   bool meta)
{
    // The argument and the meta flag matter only for the send function; other functions run by
    // their number alone.
    if (function == kFunctionSend)
        session->SendKeyString(argument, meta);
    else
        session->ExecuteFunction(function);
}

bool MainFrame::OpenUrl(const QString& url)
{
    QString link = url.trimmed();
    // Trimming comes before the test, so " -x" is refused as well as "-x".
    if (link.isEmpty() || link.startsWith('-'))
        return false;
    return QProcess::startDetached(urlOpener_, {link});
}

void MainFrame::RunCommand(const VString& command, std::function<void(bool)> done)
{
    commandsRun_.push_back(command);
    // The callback runs before this call returns, so the caller must be ready for it at once.
    done(true);
}

void MainFrame::RunScriptFile(TermSession*, const VString& path, bool)
{
    scriptsRun_.push_back(path);
}

void MainFrame::ShowContextMenu(TermView* view, const QPoint& point, const VString& linkLabel, bool linkEnabled)
{
    // The QPointer is null if the view has already deleted the menu, and deleting null does
    // nothing.
    delete contextMenu_;
    contextMenu_ = new QMenu(view);
    contextMenu_->setObjectName("termContextMenu");
    QAction* copy = contextMenu_->addAction(tr("&Copy"), view, &TermView::OnEditCopy);
    copy->setObjectName("contextCopy");
    QAction* paste = contextMenu_->addAction(tr("&Paste"), view, &TermView::OnEditPaste);
    paste->setObjectName("contextPaste");
    // The enabled states are taken once, as the menu opens; they do not follow later changes while
    // it is up.
    paste->setEnabled(view->CanPaste());
    QAction* quote = contextMenu_->addAction(tr("Paste as &Quotation"), view, &TermView::OnEditPasteAsQuotation);
    quote->setObjectName("contextPasteQuotation");
    quote->setEnabled(view->CanPaste());
    QAction* copyPaste = contextMenu_->addAction(tr("C&opy and Paste"), view, &TermView::OnEditCopyPaste);
    copyPaste->setObjectName("contextCopyPaste");
    copyPaste->setEnabled(view->CanCopyPaste());
    contextMenu_->addSeparator();
    QAction* link = contextMenu_->addAction(QString::fromUtf8(linkLabel.GetString()), view, &TermView::OnPopupOpenURL);
    link->setObjectName("contextOpenUrl");
    link->setEnabled(linkEnabled);
    contextMenu_->addAction(tr("Select &All"), view, &TermView::OnEditSelectAll)->setObjectName("contextSelectAll");
    contextMenu_->popup(view->mapToGlobal(point));
}

bool MainFrame::IsPrintingAvailable() const
{
    // Below zero nothing was set; 0 and 1 are the answers given through SetPrintingAvailable.
    if (printingAvailable_ >= 0)
        return printingAvailable_ == 1;
    // Without any printer the toolkit still prints to a PDF file.
    return true;
}

int MainFrame::RunRightClickPopup(QWidget*)
{
    ++rightClickAsks_;
    return rightClickAnswer_;
}

void MainFrame::FitToLogicalSize(TermView*, int rows, int columns)
{
    // A suppressed request leaves the count and the last fitted size as they were.
    if (suppressResize_)
        return;
    ++fitCount_;
    fitRows_ = rows;
    fitColumns_ = columns;
}

void MainFrame::FitChildToView(TermView* view)
{
    ++childFitCount_;
    // The sub-window holding the view, never the main window around it.
    QWidget* child = view->window();
    // If no QMdiSubWindow turns up, the view's top-level window stays chosen. A view that is
    // itself that window is not resized, though the call is counted.
    for (QWidget* up = view->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(up)) {
            child = up;
            break;
        }
    if (child != view)
        child->resize(child->sizeHint());
}

bool MainFrame::GetZoomRect(QRect* rect) const
{
    // Without a kept rectangle *rect is untouched, so the caller must test the result.
    if (zoomRectSet_)
        *rect = zoomRect_;
    return zoomRectSet_;
}

void MainFrame::StartBlinkTimer(int milliseconds) { blink_.start(milliseconds); }

void MainFrame::Blink()
{
    // One phase shared by all views keeps their blinking in step.
    blinkHidden_ = !blinkHidden_;
    for (TermView* view : views_)
        view->GetDisplay()->OnBlinkTimer(blinkHidden_);
}

void MainFrame::StartFrameTimer()
{
    // Calling start() on a running timer begins its wait anew, so steady output could keep pushing
    // the turn back.
    if (!frameTimer_.isActive())
        frameTimer_.start();
}

void MainFrame::ResizeTab(TermSession* session, int rows, int columns)
{
    for (TermView* view : views_) {
        if (view->GetSession() != session)
            continue;
        // The host's column switch keeps the rows: the display applies it as a settings change.
        // The window fits the new size first (a tile or a maximised window keeps its own).
        int old = session->GetColumns();
        if (!view->IsTiledOrMaximized())
            FitToLogicalSize(view, rows, columns);
        // Going from 24x80 to 24x132 is a settings change carrying 80 and 132; going to 30x132
        // sets the logical size instead. The old column count is read before the fit, which may
        // itself resize the session.
        if (columns != old && rows == session->GetRows())
            view->GetDisplay()->ApplySettingsChange({kChangeColumnCount, old, uint16_t(columns)});
        else
            view->SetLogicalSize(rows, columns);
    }
}

bool MainFrame::ApplyConfigChanges(TermSession* session, SessionConfig*, bool)
{
    for (TermView* view : views_) {
        if (view->GetSession() != session)
            continue;
        TermEventHandler* display = view->GetDisplay();
        display->ApplyConfigColorScheme(session->Terminal());
        display->ApplyAppearance();
        // Repainting comes last so that it shows both the new colours and the new appearance.
        display->RefreshAll();
    }
    return false;
}

void MainFrame::PropagateSessionConfig(SessionConfig* source, SessionConfig* changed)
{
    // Walking a copy keeps the loop valid if a call adds or removes views. The copy still holds
    // plain pointers, so a call must not destroy a view whose turn is to come.
    std::vector<TermView*> views = views_;
    for (TermView* view : views) {
        TermSessionQt* session = view->GetSession();
        if (session && session->GetConfigPtr() == source)
            view->ApplySessionConfig(changed);
    }
}

void MainFrame::PropagateViewFont(TermView* from)
{
    TermSessionQt* source = from ? from->GetSession() : nullptr;
    if (!source || !IsTabbed())
        return;
    std::vector<TermView*> views = views_;
    for (TermView* view : views) {
        TermSessionQt* session = view->GetSession();
        // Configurations are compared by address: two sessions with equal but separate ones do not
        // affect each other.
        if (view != from && session && session->GetConfigPtr() == source->GetConfigPtr())
            view->ReloadFont();
    }
}

void MainFrame::SetViewsArranged(bool tiled)
{
    std::vector<TermView*> views = views_;
    for (TermView* view : views)
        view->SetTiled(tiled);
}

void MainFrame::RelayoutViews()
{
    for (TermView* view : views_)
        view->MarkRelayout();
}

// The view added first counts as active until it is removed, then the next in line. IsActive and
// IsShown for a session rest on this.
TermSession* MainFrame::GetActiveSession() { return views_.empty() ? nullptr : views_.front()->GetSession(); }

}  // namespace Halyard
