#include "Platform/OneShotScheduler.h"

#include <QTimer>

#include <algorithm>
#include <map>

OneShotScheduler::~OneShotScheduler() = default;

namespace {

class QtTimerScheduler final : public OneShotScheduler {
public:
    Ticket schedule(std::chrono::nanoseconds delay, std::function<void()> action) override {
        const Ticket ticket = ++m_lastTicket;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(std::chrono::ceil<std::chrono::milliseconds>(
            std::max(delay, std::chrono::nanoseconds::zero())));
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                         [this, ticket, action = std::move(action)] { fire(ticket, action); });
        timer->start();
        m_timers.emplace(ticket, std::move(timer));
        return ticket;
    }

    void cancel(Ticket ticket) override {
        const auto found = m_timers.find(ticket);
        if (found == m_timers.end()) {
            return;
        }
        found->second->stop();
        // A cancel from inside another timer's action must not delete a timer whose signal
        // is being delivered; deleting later is always safe.
        found->second.release()->deleteLater();
        m_timers.erase(found);
    }

private:
    void fire(Ticket ticket, const std::function<void()>& action) {
        const auto found = m_timers.find(ticket);
        if (found == m_timers.end()) {
            return;
        }
        // The action may schedule or cancel others; the timer and the action it holds stay
        // alive until this delivery is over.
        QTimer* timer = found->second.release();
        m_timers.erase(found);
        timer->deleteLater();
        action();
    }

    Ticket m_lastTicket = 0;
    std::map<Ticket, std::unique_ptr<QTimer>> m_timers;
};

} // namespace

std::shared_ptr<OneShotScheduler> OneShotScheduler::qtTimers() {
    return std::make_shared<QtTimerScheduler>();
}
