#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

// The pool for long background work that must give way to playback and to the interface (the
// waveform analysis decodes whole movies on it): its threads run at a nice value of kNice, so the
// picture, the sound and the MIDI threads always come first, and it keeps as many threads as the
// machine has cores.
class UtilityTaskPool {
public:
    static constexpr int kNice = 10;

    static QThreadPool* pool();

    // Runs `work` on the pool, its thread lowered first; the future holds its result.
    template <typename Work>
    static auto run(Work work) {
        return QtConcurrent::run(pool(), [work = std::move(work)]() mutable {
            lowerCurrentThread();
            return work();
        });
    }

    // The calling thread's nice value becomes kNice (never raised by this: a thread already
    // lower stays so). Done once per thread.
    static void lowerCurrentThread();
};
