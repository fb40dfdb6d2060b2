/*
 * Raises the session's hold count on construction and lowers it once on destruction.
 */
#include "halyard/session/session_hold_guard.h"

#include "halyard/session/term_session.h"

namespace Halyard {

SessionHoldGuard::SessionHoldGuard(TermSession* session) : session_(session) { session_->AddHold(); }

SessionHoldGuard::~SessionHoldGuard() { session_->ReleaseHold(); }

}  // namespace Halyard
