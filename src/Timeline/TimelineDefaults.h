#pragma once

#include "Platform/UserDefaults.h"
#include "Timeline/VideoTimeline.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The copy of the timeline kept in user defaults while no project is open: the timeline's
// JSON form as data, with dates as seconds since 2001-01-01T00:00:00Z and bytes as Base64.
struct TimelineDefaults {
    static inline const QString key = QStringLiteral("VideoTimeline");

    TimelineDefaults() = delete;

    static QByteArray data(const VideoTimeline& timeline);
    // None for bytes that are not a timeline document.
    static std::optional<VideoTimeline> decode(const QByteArray& data);

    // None when the key is absent, holds no data, or the data do not decode: a damaged value
    // counts as no stored timeline.
    static std::optional<VideoTimeline> load(const UserDefaults& defaults);
    static UserDefaults::Result store(UserDefaults& defaults, const VideoTimeline& timeline,
                                      UserDefaults::FileWrite write = UserDefaults::FileWrite::now);
};
