#pragma once

#include "Playback/VideoSurfaceState.h"

#include <QObject>

// What the picture area shows over the picture, as one published value: the DAW input evaluates
// it and is its one writer; the picture area's layer is handed only this, so that it sees the
// state it draws and nothing else of the DAW input.
//
// Main thread only.
class PublishedVideoSurfaceState : public QObject {
    Q_OBJECT
public:
    explicit PublishedVideoSurfaceState(QObject* parent = nullptr);

    const VideoSurfaceState& state() const { return m_state; }
    // Emits changed only when the state really changes, so that a stream of equal evaluations
    // repaints nothing.
    void publish(const VideoSurfaceState& state);

signals:
    void changed(const VideoSurfaceState& state);

private:
    VideoSurfaceState m_state = VideoSurfaceState::noVideo();
};
