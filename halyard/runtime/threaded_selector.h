// The terminal client's poll thread: one thread runs poll() over every
// registered descriptor and calls their owners back from it. Any thread may
// change the registrations; a change made while the thread sits in poll()
// wakes it and returns once that poll has come back, so the next pass sees it.
#pragma once

#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/selector.h"
#include "foundation/runtime/vthread.h"

class ISocket;

namespace Halyard {

namespace Interface {
class VSelector : public ISelector, public IDeferredProcedureDispatcher {};
}  // namespace Interface

// The poll loop without a thread of its own: RunOnce is called by whoever
// owns the loop. Lock, Unlock and SignalPollDone are hooks for the threaded
// form and do nothing here.
class VSelector : public VUnknown<Interface::VSelector> {
public:
    VSelector();
    ~VSelector() override;
    VSelector(const VSelector&) = delete;
    VSelector& operator=(const VSelector&) = delete;

    bool Register(int fd, ISelectable* selectable) override;
    void Unregister(int fd) override;
    void EnableWrite(int fd, bool on) override;
    void EnableRead(int fd, bool on) override;
    int RunOnce() override;
    void Stop() override;
    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override;
    void Close() override { Stop(); }

    // Both bases share the one count.
    int32_t AddRef() override { return VUnknown<Interface::VSelector>::AddRef(); }
    int32_t Release() override { return VUnknown<Interface::VSelector>::Release(); }

protected:
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual void SignalPollDone() {}
    // A deferred procedure was queued from outside a pass.
    virtual void OnQueued() {}

    struct SelectData {
        VUnknownPointer<ISelectable> selectable;
        int savedFlags = -1;
    };
    struct Deferred {
        VUnknownPointer<IDeferredProcedure> procedure;
        uintptr_t argument;
    };

    std::atomic<bool> m_stop;
    bool m_inPoll;  // under Lock

private:
    pollfd* FindEntry(int fd);
    void SetEvents(int fd, short events, bool on);

    std::vector<SelectData> m_table;
    std::vector<pollfd> m_pollList;
    std::deque<Deferred> m_deferred;
};

class VThreadedSelector : public VSelector {
public:
    // Starts the poll thread at once.
    VThreadedSelector();
    ~VThreadedSelector() override;

    bool Register(int fd, ISelectable* selectable) override;
    void Unregister(int fd) override;
    void EnableWrite(int fd, bool on) override;
    void EnableRead(int fd, bool on) override;

    // Ends the poll loop and joins the thread: the process's last step, so
    // that no thread outlives what its callbacks use.
    void Shutdown();

    bool OnPollThread() const;

protected:
    void Lock() override;
    void Unlock() override;
    void SignalPollDone() override;
    void OnQueued() override;

private:
    class WakeupSelectable;

    static void* PollLoop(void* self);
    void InterruptPoll();
    void WriteWakeup();

    pthread_mutex_t m_mutex;
    pthread_cond_t m_pollDone;
    // Counts returned polls, so a waiter tells its poll's return from a
    // spurious wake-up.
    uint64_t m_pollCount;
    VUnknownPointer<IThread> m_thread;
    pthread_t m_pollThread;
    int m_wakeRead;
    int m_wakeWrite;
    VUnknownPointer<WakeupSelectable> m_wakeup;
};

// The process's poll thread, made at first use and kept until exit.
VThreadedSelector* GetPollSelector();

// A new socket on the poll thread, one reference for the caller: the
// sessions', the TFTP server's and the monitor server's own sockets.
ISocket* CreatePollThreadSocket();
// Makes those sockets instead, for a harness that plays the network; null
// gives the poll thread's back.
void SetPollThreadSocketMaker(ISocket* (*maker)());

}  // namespace Halyard
