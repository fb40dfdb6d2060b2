#include "halyard/mainframe/geometry_warning.h"

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session_qt.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"

namespace Halyard {

namespace {

const uint32_t kMessageGeometryDiffers = 0x61000304;
const uint32_t kMessageDoNotDisplayAgain = 0x61380008;
const uint32_t kMessageOk = 0x613800DC;

QString Text(uint32_t code) { return QString::fromUtf8(MakeReportMessage(code).GetTextNoNewline()); }

}  // namespace

bool GeometryDiffers(TermSession* session, SessionConfig* config)
{
    SessionConfig* own = session ? session->GetConfigPtr() : nullptr;
    if (!own || !config)
        return false;
    const TerminalConfig& theirs = config->GetTerminalConfig();
    const TerminalConfig& first = own->GetTerminalConfig();
    // The first tab's settings, not the size a window resize gave its screen.
    if (int(first.m_rows) != int(theirs.m_rows) || int(first.m_cols) != int(theirs.m_cols))
        return true;
    if (first.m_normalFont.GetValue() != theirs.m_normalFont.GetValue())
        return true;
    return theirs.m_useNarrowFont && first.m_narrowFont.GetValue() != theirs.m_narrowFont.GetValue();
}

void WarnGeometryDiffers(MainFrameWindow* window, SessionConfig* config)
{
    GlobalConfig* global = GetGlobalConfig();
    if (!global || global->GetFlag("Suppress Different Geometry Dialog"))
        return;
    if (window->GetSessionCount() == 0 || !window->IsTabbedArrangement())
        return;
    if (!GeometryDiffers(window->GetActiveSession(), config))
        return;
    auto* suppress = static_cast<VProfile<bool>*>(global->FindOption("Suppress Different Geometry Dialog"));
    RunOptionalMessageBox(window, Text(kMessageGeometryDiffers), Text(kMessageDoNotDisplayAgain), suppress,
                          Text(kMessageOk), false, kOptionalIconInformation, kOptionalDefaultFirst);
}

}  // namespace Halyard
