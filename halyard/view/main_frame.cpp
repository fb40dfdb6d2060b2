#include "halyard/view/main_frame.h"

#include <QProcess>

#include <algorithm>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

MainFrame::MainFrame()
{
    frameTimer_.setInterval(5);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        bool more = false;
        for (TermView* view : views_)
            if (TermSessionQt* session = view->GetSession())
                more = session->OnDataAvailable() || more;
        if (!more)
            frameTimer_.stop();
    });
    connect(&blink_, &QTimer::timeout, this, &MainFrame::Blink);
}

MainFrame::~MainFrame() = default;

void MainFrame::AddView(TermView* view) { views_.push_back(view); }

void MainFrame::RemoveView(TermView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

void MainFrame::ExecuteKeyFunction(TermSession* session, int function, const VString& argument, const VString&,
                                   bool meta)
{
    if (function == kFunctionSend)
        session->SendKeyString(argument, meta);
    else
        session->ExecuteFunction(function);
}

bool MainFrame::OpenUrl(const QString& url)
{
    QString link = url.trimmed();
    if (link.isEmpty() || link.startsWith('-'))
        return false;
    return QProcess::startDetached(urlOpener_, {link});
}

void MainFrame::FitToLogicalSize(TermView*, int rows, int columns)
{
    if (suppressResize_)
        return;
    ++fitCount_;
    fitRows_ = rows;
    fitColumns_ = columns;
}

bool MainFrame::GetZoomRect(QRect* rect) const
{
    if (zoomRectSet_)
        *rect = zoomRect_;
    return zoomRectSet_;
}

void MainFrame::StartBlinkTimer(int milliseconds) { blink_.start(milliseconds); }

void MainFrame::Blink()
{
    blinkHidden_ = !blinkHidden_;
    for (TermView* view : views_)
        view->GetDisplay()->OnBlinkTimer(blinkHidden_);
}

void MainFrame::StartFrameTimer()
{
    if (!frameTimer_.isActive())
        frameTimer_.start();
}

void MainFrame::ResizeTab(TermSession* session, int rows, int columns)
{
    for (TermView* view : views_) {
        if (view->GetSession() != session)
            continue;
        // The host's column switch keeps the rows: the display applies it as a settings change.
        int old = session->GetColumns();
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
        display->RefreshAll();
    }
    return false;
}

TermSession* MainFrame::GetActiveSession() { return views_.empty() ? nullptr : views_.front()->GetSession(); }

}  // namespace Halyard
