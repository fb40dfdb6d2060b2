// Leveled debug lines of the SSH library and the network layer, the level
// that decides which of them are produced, and an output that keeps them.
#pragma once

#include <cstdarg>

#include "foundation/runtime/critical_section.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

extern const IID IID_IDebugOutput;
extern const IID IID_IDebugControl;

// Formats are message-formatter texts ("%1!hs!", "%1!d!"...). A line is
// produced only when the output's level is at least `level`.
class IDebugOutput : public IUnknown {
public:
    virtual void Print(int level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintV(level, format, args);
        va_end(args);
    }
    virtual void PrintV(int level, const char* format, va_list args) = 0;
};

// Not reference counted: it lives in the object that is the output.
class IDebugControl {
public:
    virtual ~IDebugControl() {}
    virtual void SetDebugLevel(int level) = 0;
    virtual int GetDebugLevel() = 0;
};

}  // namespace SSH2

// The debug faces of an object that is both output and control, for its
// QueryInterface; null for other ids.
void* FindDebugInterface(const IID& iid, SSH2::IDebugOutput* output, SSH2::IDebugControl* control);

// Keeps the lines written at or below its level, in order; any thread.
class VRecordingDebugOutput : public VUnknown<SSH2::IDebugOutput>, public SSH2::IDebugControl {
public:
    explicit VRecordingDebugOutput(int debugLevel);
    ~VRecordingDebugOutput() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    void PrintV(int level, const char* format, va_list args) override;
    void SetDebugLevel(int level) override;
    int GetDebugLevel() override;
    VArray<VString> GetLines() const;

private:
    int m_debugLevel;
    VUnknownPointer<ISynchObject> m_lock;
    VArray<VString> m_lines;
};
