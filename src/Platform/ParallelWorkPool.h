#pragma once

#include <QThreadPool>

// The pool of the program's own work in the background and in parallel (movie inspections, the
// waveform's track discovery, recovery writes, media searches, the picture filter's bands), as
// many threads as the machine has cores.
//
// Not Qt's global pool: Qt's raster painting splits every fill of more than a few dozen lines
// into pieces for the global pool's threads and waits for them. For the picture a player shows
// 25 times a second that is dozens of wake-ups per frame on every pool thread, which cost more
// CPU than the painting they share; so the program leaves the global pool a single thread
// (limitQtPainting()) and does its own parallel work here.
class ParallelWorkPool {
public:
    static QThreadPool* pool();

    // Qt's global pool keeps one thread: its painting then runs without being handed between
    // threads. Once, at start-up, before anything is painted.
    static void limitQtPainting();
    // Drops the work not yet begun and waits for the work under way. Once the event loop has
    // ended, before the application object goes: a pool thread still running while the
    // program tears down Qt can crash its exit.
    static void finish();
};
