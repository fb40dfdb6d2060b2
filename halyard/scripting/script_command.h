// The base of the commands a session drives until they answer a script.
#pragma once

#include "halyard/scripting/script_requests.h"
#include "halyard/scripting/script_session.h"
#include "halyard/scripting/script_thread.h"
#include "halyard/session/term_session_hooks.h"

namespace Halyard {

class ScriptCommand : public IScriptCommand {
public:
    explicit ScriptCommand(ScriptSession* owner) : owner_(owner) {}
    bool OnStateChange(int state, const char*) override
    {
        owner_->OnConnectionState(state);
        return false;
    }
    // The kind of the answer when the command times out.
    virtual int TimeoutKind() const { return kResultBoolean; }
    // The tab goes away with the command current: a script of another tab
    // that waits for it is told the connection is lost (the tab's own
    // script, `own`, is stopped instead).
    virtual void Dropped(ScriptThread* own)
    {
        ScriptThread* waiting = owner_->ReplyThread();
        if (waiting && waiting != own)
            waiting->PostError(new ScriptException(kMsgConnectionLost));
    }

protected:
    ScriptSession* owner_;
};

}  // namespace Halyard
