#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// A request to stop long work early, shared between the side that asks and the worker that
// looks at it now and then. Copies share one flag; once cancelled it stays cancelled.
//
// Work that blocks where it cannot look at the flag (a read from a file, a decoder) is told
// through an action registered with whenCancelled, which cancel() runs on the cancelling thread.
class CancellationToken {
public:
    // Keeps an action registered; destroying it withdraws the action, waiting for it to finish
    // when cancel() is running it on another thread at that moment.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class CancellationToken;
        struct State;
        Registration(std::shared_ptr<State> state, uint64_t id);
        void withdraw();

        std::shared_ptr<State> m_state;
        uint64_t m_id = 0;
    };

    CancellationToken();

    // Safe from any thread, any number of times; runs the registered actions once, here.
    void cancel() const;
    bool isCancelled() const;

    // Runs `action` when the token is cancelled, on the thread that cancels it, or at once on
    // this thread when it already is. The action must not register or withdraw actions itself.
    [[nodiscard]] Registration whenCancelled(std::function<void()> action) const;

private:
    std::shared_ptr<Registration::State> m_state;
};
