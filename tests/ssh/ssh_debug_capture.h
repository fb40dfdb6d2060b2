// A debug output that keeps the formatted lines, for the SSH library's tests.
#pragma once

#include <string>
#include <vector>

#include "foundation/text/vstring.h"
#include "foundation/runtime/debug_output.h"

namespace sshtest {

// Lives on the stack in the tests: nobody releases it.
class CapturedDebugOutput : public VUnknown<SSH2::IDebugOutput>, public SSH2::IDebugControl {
public:
    explicit CapturedDebugOutput(int level = 100) : m_level(level) {}

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, FindDebugInterface(iid, this, this), out);
    }

    void PrintV(int level, const char* format, va_list args) override
    {
        VString text;
        text.FormatMessageV(format, args);
        lines.push_back(text.GetString());
        levels.push_back(level);
    }
    void SetDebugLevel(int level) override { m_level = level; }
    int GetDebugLevel() override { return m_level; }

    std::vector<std::string> lines;
    std::vector<int> levels;

private:
    int m_level;
};

}  // namespace sshtest
