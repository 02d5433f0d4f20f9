#pragma once

#include <QString>

// A higher scheduling priority for the threads that turn a movie into pictures and sound,
// asked for the way Linux desktop audio software asks: RealtimeKit over the system bus where
// it runs, else setpriority(2) within what RLIMIT_NICE allows. Only the nice value changes;
// decoding never gets real-time scheduling, and not getting the priority never stops playback.
//
// Threads started afterwards by the raised thread inherit its nice value, so a decoder raises
// its thread before it opens the codec and the scaler whose worker threads do the work.
class ThreadPriority {
public:
    static constexpr int kWantedNice = -10;

    struct Outcome {
        enum class Via { rtkit, setpriority, none };
        Via via = Via::none;
        // The calling thread's nice value afterwards.
        int nice = 0;
        // Why nothing changed, one word; empty when raised.
        QString reason;

        bool raised() const { return via != Via::none; }
        // "decoder priority nice=-10 via=rtkit", "decoder priority unchanged nice=0
        // reason=not-permitted".
        QString logLine(const QString& subject) const;
    };

    // Raises the calling thread to kWantedNice, or as far toward it as it may.
    static Outcome raiseCurrentThread();

    // The lowest nice value an unprivileged thread may set under a RLIMIT_NICE soft limit
    // (the limit counts 20 − nice; 0 allows no raise at all).
    static int lowestNiceAllowedBy(unsigned long long niceLimit);

    // Benchmarks compare playback with and without the raise; on by default.
    static void setEnabled(bool enabled);
    static bool isEnabled();
};
