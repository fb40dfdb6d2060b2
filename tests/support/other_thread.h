// Calls made from a second thread while the test's thread is inside a
// callback: how a test shows that the callback runs with no lock held that
// the call needs (a prompt that waits on the user-interface thread, which
// calls back into the object).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace twtest {

class OtherThreadCalls {
public:
    OtherThreadCalls() = default;
    OtherThreadCalls(const OtherThreadCalls&) = delete;
    OtherThreadCalls& operator=(const OtherThreadCalls&) = delete;
    // Joins every call; one still blocked finishes once its lock is let go.
    ~OtherThreadCalls()
    {
        for (std::thread& t : m_threads)
            t.join();
    }

    // Runs `call` on a new thread and waits for it: false when it has not
    // returned within the limit, i.e. it waits on something this thread holds.
    bool Run(std::function<void()> call, int limitMs = 10000)
    {
        std::promise<void> done;
        std::future<void> returned = done.get_future();
        m_threads.emplace_back([call, finished = std::move(done)]() mutable {
            call();
            finished.set_value();
        });
        return returned.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
    }

private:
    std::vector<std::thread> m_threads;
};

}  // namespace twtest
