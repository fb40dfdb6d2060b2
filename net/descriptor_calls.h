// Calls that use a descriptor's number outside their owner's lock, and a
// close that waits for the last of them: until then the number must not
// come to name a descriptor opened elsewhere. Used under the owner's lock.
#pragma once

class DescriptorCalls {
public:
    void Begin() { ++m_calls; }
    // The descriptor to close now, or -1 when a call still uses it (the
    // last call's End hands it back).
    int CloseWhenIdle(int fd)
    {
        if (fd >= 0 && m_calls > 0) {
            m_toClose = fd;
            return -1;
        }
        return fd;
    }
    // The descriptor the last call must close, or -1.
    int End()
    {
        if (--m_calls > 0 || m_toClose < 0)
            return -1;
        int fd = m_toClose;
        m_toClose = -1;
        return fd;
    }

private:
    int m_calls = 0;
    int m_toClose = -1;
};
