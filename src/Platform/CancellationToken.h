#pragma once

#include <atomic>
#include <memory>

// A request to stop long work early, shared between the side that asks and the worker that
// looks at it now and then. Copies share one flag; once cancelled it stays cancelled.
class CancellationToken {
public:
    CancellationToken();

    // Safe from any thread, any number of times.
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
