// A call made when the scope ends, also when an assertion leaves it early:
// a hook is let go of before what it captured goes.
//
//   twtest::AtScopeEnd unhook([&] { user->onPacket = nullptr; });
#pragma once

#include <utility>

namespace twtest {

template <class Call>
class AtScopeEnd {
public:
    explicit AtScopeEnd(Call call) : m_call(std::move(call)) {}
    ~AtScopeEnd() { m_call(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    Call m_call;
};

}  // namespace twtest
