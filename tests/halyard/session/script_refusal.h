// What a session operation serving a script refuses with: the error's
// text, "deferred" when it is held for a later state, or "" when it went through.
#pragma once

#include <string>

#include "halyard/scripting/script_requests.h"

namespace twtest {

template <class Request>
std::string ScriptRefusal(Request request)
{
    try {
        request();
    } catch (Halyard::ScriptFreezeException&) {
        return "deferred";
    } catch (Halyard::ScriptException& error) {
        return error.message.GetTextNoNewline();
    }
    return "";
}

}  // namespace twtest
