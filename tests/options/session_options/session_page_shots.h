// Screenshots of one page of the session options dialog, as the tree shows it.
#pragma once

#include <QTest>

#include "options/screenshot_support.h"
#include "options/session_options/session_options_support.h"

namespace twtest {

inline void ShootSessionPage(SessionOptionsBed& bed, SessionConfig& session, const std::vector<QString>& page,
                             const std::string& name, bool printing = false)
{
    SessionOptionsDialog dialog(&bed.Global(), &session, 0, false, false, 132, false, 530, printing, nullptr,
                                nullptr);
    dialog.show();
    Select(dialog, page);
    UntilShown(&dialog);
    SaveScreenshot(&dialog, name);
}

}  // namespace twtest
