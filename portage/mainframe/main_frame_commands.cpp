/*
 * Default answers for an application that opens no sessions: both loads fail with a null session,
 * and opening fails but still consumes its argument.
 */
#include "portage/mainframe/main_frame_commands.h"

#include "config/model/session_config.h"

bool IMainFrameCommands::LoadNamedSession(const VString&, SessionConfig*& session, VString&)
{
    session = nullptr;
    return false;
}

bool IMainFrameCommands::LoadUrlSession(const VString&, SessionConfig*& session, VString&)
{
    session = nullptr;
    return false;
}

bool IMainFrameCommands::OpenSession(SessionConfig* session, const VString&)
{
    // The caller has handed its reference over, so the holder lets it go on return.
    VUnknownPointer<SessionConfig> dropped(session);
    return false;
}
