/*
 * Reduces the state of the DAW input and the timeline editor to at most one warning, with its text
 * in the asked language and a tone that color() turns into a colour. The checks in choose() run
 * from most to least pressing and the first hit returns, so their order is the priority. Nothing
 * is cached: connectInputs only tells the receiver that an input changed, and the receiver has to
 * call choose() again.
 */
#include "UI/PictureArea/PictureAreaWarning.h"

#include "Model/DawInputService.h"
#include "Model/TimelineEditorService.h"

QColor PictureAreaWarning::color(Tone tone) {
    switch (tone) {
    case Tone::red:
        return QColor(255, 69, 58);
    case Tone::yellow:
        return QColor(255, 214, 10);
    case Tone::orange:
        return QColor(255, 159, 10);
    }
    // Yellow, the struct's default tone, also serves a value that no case names.
    return QColor(255, 214, 10);
}

std::optional<PictureAreaWarning>
PictureAreaWarning::choose(const DawInputService& dawInput,
                           const TimelineEditorService& timelineEditor, AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    // Without a start the picture is placed nowhere, so the rest would mislead.
    if (const auto& error = dawInput.videoStartTCError()) {
        return PictureAreaWarning{localizedWarning(language, *error), Tone::red};
    }
    // Both conditions are needed: an input that is not connected gives no warning here.
    if (dawInput.isConnected() && !dawInput.hasReceivedHUITimeDisplay()) {
        return PictureAreaWarning{
            russian ? QStringLiteral("Получен HUI heartbeat, но Time Display отсутствует. Заново "
                                     "выберите Orsan входом HUI-поверхности в DAW.")
                    : QStringLiteral("HUI heartbeat received, but Time Display is missing. "
                                     "Re-select Orsan as the HUI surface's input in the DAW."),
            Tone::yellow};
    }
    if (timelineEditor.resolvedTimeline().hasOverlap()) {
        return PictureAreaWarning{
            russian ? QStringLiteral("Два слота перекрываются на таймлайне. Побеждает тот, что "
                                     "выше в списке.")
                    : QStringLiteral(
                          "Two slots overlap on the timeline. The one higher in the list wins."),
            Tone::orange};
    }
    const auto& info = timelineEditor.mediaInfo();
    // A variable frame rate alone is not enough: without a warning to put into words the movie
    // passes as having none.
    if (info && info->timingReliability == MediaInfo::TimingReliability::variableFrameRate &&
        info->warning) {
        return PictureAreaWarning{localizedWarning(language, *info->warning), Tone::yellow};
    }
    return std::nullopt;
}

// The language is an argument of choose() and has no signal here, so a caller must choose again by
// itself when it changes.
std::vector<QMetaObject::Connection>
PictureAreaWarning::connectInputs(DawInputService& dawInput, TimelineEditorService& timelineEditor,
                                  QObject* receiver, const std::function<void()>& changed) {
    // Holds its own copy of the callback, so the function passed in need not outlive this call.
    auto call = [changed] { changed(); };
    return {
        QObject::connect(&dawInput, &DawInputService::videoStartTCErrorChanged, receiver, call),
        QObject::connect(&dawInput, &DawInputService::isConnectedChanged, receiver, call),
        QObject::connect(&dawInput, &DawInputService::hasReceivedHUITimeDisplayChanged, receiver,
                         call),
        QObject::connect(&timelineEditor, &TimelineEditorService::resolvedTimelineChanged, receiver,
                         call),
        QObject::connect(&timelineEditor, &TimelineEditorService::mediaInfoChanged, receiver, call),
    };
}
