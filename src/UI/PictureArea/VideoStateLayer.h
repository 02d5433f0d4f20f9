#pragma once

#include "Platform/AppLanguage.h"
#include "Playback/VideoSurfaceState.h"

#include <QWidget>
#include <functional>

class CenteredSurfaceMessage;
class EmptyStateView;
class MovieIntakeService;
class PublishedVideoSurfaceState;
class SurfaceNotice;
class TimelineEditorService;

// The layer over the picture that says why there is no picture, or why it cannot be trusted,
// following the surface state the DAW's input evaluates. Where the picture would be wrong or
// missing the layer is black; where the picture is right, or only doubtful, the layer lets it show
// through.
//
// Main thread only.
class VideoStateLayer : public QWidget {
public:
    static constexpr int noticeBottomPadding = 18;

    // What the layer shows: the surface state, whether there is a movie, and the empty state's
    // way of adding one.
    struct Services {
        const PublishedVideoSurfaceState& videoSurface;
        TimelineEditorService& timelineEditor;
        MovieIntakeService& movieIntake;
    };

    // The language is asked again whenever the texts are drawn.
    VideoStateLayer(Services services, std::function<AppLanguage()> language,
                    QWidget* parent = nullptr);

    // Takes the language anew.
    void updateTexts();

    // The layer hides the picture.
    bool coversPicture() const { return m_coversPicture; }
    const EmptyStateView& emptyState() const { return *m_emptyState; }
    EmptyStateView& emptyState() { return *m_emptyState; }
    const CenteredSurfaceMessage& message() const { return *m_message; }
    const SurfaceNotice& notice() const { return *m_notice; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    Services m_services;
    std::function<AppLanguage()> m_language;
    EmptyStateView* m_emptyState = nullptr;
    CenteredSurfaceMessage* m_message = nullptr;
    QWidget* m_noticeArea = nullptr;
    SurfaceNotice* m_notice = nullptr;
    bool m_coversPicture = false;
};
