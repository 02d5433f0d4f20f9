/*
 * Translates the published surface state into what lies over the picture: the empty state, a
 * centred message, a notice at the bottom, or nothing, with or without a black ground. State
 * changes, media changes and updateTexts all lead to showState, which works everything out afresh
 * instead of tracking transitions. It hands texts and visibility to the child widgets and leaves
 * one flag for paintEvent, which fills the ground.
 */
#include "UI/PictureArea/VideoStateLayer.h"

#include "Model/MovieIntakeService.h"
#include "Model/PublishedVideoSurfaceState.h"
#include "Model/TimelineEditorService.h"
#include "UI/Kit/CenteredSurfaceMessage.h"
#include "UI/Kit/SurfaceNotice.h"
#include "UI/PictureArea/EmptyStateView.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

// The services are held by reference and must outlive the layer.
VideoStateLayer::VideoStateLayer(Services services, std::function<AppLanguage()> language,
                                 QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_language(std::move(language)) {
    // Every part shares the one cell, each placed by its own alignment.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_emptyState = new EmptyStateView(m_services.movieIntake, m_language, this);
    m_message = new CenteredSurfaceMessage(this);

    m_noticeArea = new QWidget(this);
    // This area lies over the whole layer while the notice is shown, so it must let clicks through
    // to what is beneath.
    m_noticeArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* noticeColumn = new QVBoxLayout(m_noticeArea);
    noticeColumn->setContentsMargins(0, 0, 0, noticeBottomPadding);
    // The stretch takes all spare height and pushes the notice down to the bottom margin.
    noticeColumn->addStretch(1);
    m_notice = new SurfaceNotice(m_noticeArea);
    noticeColumn->addWidget(m_notice, 0, Qt::AlignHCenter);

    layout->addWidget(m_emptyState, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_message, 0, 0, Qt::AlignCenter);
    // Added without an alignment so that it fills the cell; shrunk to its contents, it would leave
    // the stretch no room.
    layout->addWidget(m_noticeArea, 0, 0);

    connect(&m_services.videoSurface, &PublishedVideoSurfaceState::changed, this,
            &VideoStateLayer::showState);
    // Whether an unsupported movie hides the picture depends on whether there is one.
    connect(&m_services.timelineEditor, &TimelineEditorService::mediaInfoChanged, this,
            &VideoStateLayer::showState);
    // The signals tell only of changes, so the state that already holds is read once here.
    showState();
}

void VideoStateLayer::updateTexts() {
    m_emptyState->updateTexts();
    showState();
}

void VideoStateLayer::showState() {
    using Kind = VideoSurfaceState::Kind;
    const VideoSurfaceState& state = m_services.videoSurface.state();
    const bool russian = m_language() == AppLanguage::russian;
    auto text = [russian](const char* english, const char* russianText) {
        return QString::fromUtf8(russian ? russianText : english);
    };

    // These defaults mean that nothing is shown and the picture is left open; a case sets just
    // what differs, and at most one of the three parts is turned on.
    bool showsEmptyState = false;
    std::optional<std::pair<QString, std::optional<QString>>> message;
    bool showsNotice = false;
    bool covers = false;
    switch (state.kind) {
    case Kind::noVideo:
        showsEmptyState = true;
        break;
    // Both keep the defaults, so the layer adds nothing over the picture.
    case Kind::loading:
    case Kind::ready:
        break;
    case Kind::gap:
        covers = true;
        message = {text("No Video at Current TC", "Нет видео на этом таймкоде"), std::nullopt};
        break;
    case Kind::beforeStart:
        covers = true;
        // The timecode is optional and is checked before it is read.
        message = {text("Before Video Start", "До начала видео"),
                   text("Starts at", "Начинается в") + QLatin1Char(' ') +
                       (state.timecode ? state.timecode->description() : QString())};
        break;
    case Kind::afterEnd:
        covers = true;
        message = {text("After Video End", "После конца видео"),
                   text("Ended at", "Закончилось в") + QLatin1Char(' ') +
                       (state.timecode ? state.timecode->description() : QString())};
        break;
    case Kind::variableFrameRate:
        showsNotice = true;
        m_notice->setLines(text("Variable Frame Rate", "Переменный Frame Rate"),
                           text("Frame-accurate sync is not guaranteed",
                                "Точная покадровая синхронизация не гарантируется"));
        break;
    case Kind::unsupported: {
        // A movie already shown stays visible behind the message.
        covers = !m_services.timelineEditor.mediaInfo().has_value();
        std::optional<QString> subtitle;
        // Without a reason the subtitle stays unset and the title stands alone.
        if (state.reason) {
            // The service's reasons are English; in Russian the one reason it gives is named.
            subtitle =
                russian ? QStringLiteral("Неподдерживаемый codec или media format") : *state.reason;
        }
        message = {text("Unsupported Video", "Неподдерживаемое видео"), subtitle};
        break;
    }
    }

    // All three are set on each call, which also hides the part that the previous state had shown.
    m_emptyState->setVisible(showsEmptyState);
    m_noticeArea->setVisible(showsNotice);
    m_message->setVisible(message.has_value());
    if (message) {
        m_message->setMessage(message->first, message->second);
    }
    // Only the ground is painted by the layer itself, so it needs a repaint only when the flag
    // flips; the child widgets look after their own.
    if (covers != m_coversPicture) {
        m_coversPicture = covers;
        QWidget::update();
    }
}

void VideoStateLayer::paintEvent(QPaintEvent*) {
    // Child widgets are painted after their parent, so the black lies behind the message. When the
    // flag is off nothing is painted and the picture shows through.
    if (m_coversPicture) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
}
