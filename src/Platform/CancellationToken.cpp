/*
 * Cancellation is signalled once through a state that the token and its registrations share. Work
 * can poll the flag or register an action, which the first cancel() runs on its own thread.
 * Dropping or overwriting a registration withdraws its action.
 */
#include "Platform/CancellationToken.h"

#include <mutex>
#include <utility>
#include <vector>

struct CancellationToken::Registration::State {
    std::atomic<bool> cancelled{false};
    // Guards the actions; held while they run, so that a withdrawal waits for a running one.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::function<void()>>> actions;
    // Starts at 1 because 0 marks a registration with nothing to withdraw, such as one moved from.
    uint64_t nextID = 1;
};

CancellationToken::Registration::Registration(std::shared_ptr<State> state, uint64_t id)
    : m_state(std::move(state))
    , m_id(id) {}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0)) {}

CancellationToken::Registration&
CancellationToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        withdraw();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    withdraw();
}

void CancellationToken::Registration::withdraw() {
    if (!m_state || m_id == 0) {
        return;
    }
    const std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->actions, [this](const auto& entry) { return entry.first == m_id; });
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken()
    : m_state(std::make_shared<Registration::State>()) {}

void CancellationToken::cancel() const {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    // Runs in order of registration with the mutex held, so an action must not withdraw or
    // register on this same state.
    for (const auto& entry : m_state->actions) {
        entry.second();
    }
    m_state->actions.clear();
}

// The relaxed read tells only that cancellation was asked for; it orders no other data between
// threads.
bool CancellationToken::isCancelled() const {
    return m_state->cancelled.load(std::memory_order_relaxed);
}

CancellationToken::Registration
CancellationToken::whenCancelled(std::function<void()> action) const {
    std::unique_lock lock(m_state->mutex);
    // Checked under the mutex cancel() holds, so an action is either listed before the flag is set
    // or run here, never missed.
    if (m_state->cancelled.load(std::memory_order_relaxed)) {
        lock.unlock();
        action();
        return {};
    }
    const uint64_t id = m_state->nextID++;
    m_state->actions.emplace_back(id, std::move(action));
    return Registration(m_state, id);
}
