/*
 * Collects formatted debug lines in memory, filtered by a level that may change while other
 * threads print. One lock guards both the level and the lines, so a line is judged and stored in a
 * single step.
 */
#include "foundation/runtime/debug_output.h"

#include "foundation/runtime/scoped_lock.h"

namespace SSH2 {
const IID IID_IDebugOutput = {0x2d7e4a10, 0x6b3c, 0x4e21, {0x8f, 0x05, 0x9a, 0x31, 0x6c, 0xd2, 0x40, 0x01}};
const IID IID_IDebugControl = {0x2d7e4a10, 0x6b3c, 0x4e21, {0x8f, 0x05, 0x9a, 0x31, 0x6c, 0xd2, 0x40, 0x02}};
}  // namespace SSH2

VRecordingDebugOutput::VRecordingDebugOutput(int debugLevel)
    : m_debugLevel(debugLevel), m_lock(new VCriticalSection())
{
}

VRecordingDebugOutput::~VRecordingDebugOutput() = default;

void* FindDebugInterface(const IID& iid, SSH2::IDebugOutput* output, SSH2::IDebugControl* control)
{
    if (iid == SSH2::IID_IDebugOutput)
        return output;
    if (iid == SSH2::IID_IDebugControl)
        return control;
    return nullptr;
}

uint32_t VRecordingDebugOutput::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, FindDebugInterface(iid, this, this), out);
}

void VRecordingDebugOutput::PrintV(int level, const char* format, va_list args)
{
    ScopedLock guard(m_lock);
    // With m_debugLevel at 2, levels up to 2 are kept; level 3 leaves here, before the cost of
    // formatting.
    if (m_debugLevel < level)
        return;
    VString line;
    line.FormatMessageV(format, args);
    m_lines.Add(line);
}

void VRecordingDebugOutput::SetDebugLevel(int level)
{
    ScopedLock guard(m_lock);
    m_debugLevel = level;
}

int VRecordingDebugOutput::GetDebugLevel()
{
    ScopedLock guard(m_lock);
    return m_debugLevel;
}

VArray<VString> VRecordingDebugOutput::GetLines() const
{
    ScopedLock guard(m_lock);
    // The return value is built before the guard lets go, so no print can add a line during the
    // copy.
    return m_lines;
}
