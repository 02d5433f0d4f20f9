/*
 * Checks how a project session is decoded from JSON, written back, and built from stored
 * application settings when a project has no session of its own. The two sources treat bad values
 * differently: a bad value in session JSON throws JsonDecodeError, while a bad stored setting is
 * replaced by a usable one and the session is still built. Absent or null JSON sections take
 * standard values. A last test covers equality of project documents.
 */
#include "Project/ProjectSession.h"
#include "Model/AppSettingsStore.h"
#include "Project/ProjectDocument.h"
#include "ProjectTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Calls from_json directly on a default-constructed session, so a JsonDecodeError passes straight
// through to the caller, which the EXPECT_THROW checks rely on.
ProjectSession decodedSession(const json& document) {
    ProjectSession session;
    from_json(document, session);
    return session;
}

} // namespace

TEST(ProjectSession, MissingAndNullKeysTakeTheirStandardValues) {
    const ProjectSession standard = decodedSession(json::object());
    EXPECT_EQ(standard, ProjectSession::standard());
    EXPECT_TRUE(standard.timeline.items.empty());
    EXPECT_EQ(standard.timeline.frameRate, FrameRate::fps25());
    EXPECT_FALSE(standard.timeline.isFrameRateEstablished);
    EXPECT_FALSE(standard.audio.isEnabled);
    EXPECT_EQ(standard.audio.volume, 1.0);
    EXPECT_EQ(standard.navigatorSnap, PictureNavigatorSnap::tenMinutes);

    // An explicit null must decode exactly like an absent key, not count as a wrong type.
    EXPECT_EQ(decodedSession({{"audio", nullptr}, {"timeline", nullptr}, {"overlay", nullptr}}),
              ProjectSession::standard());
}

TEST(ProjectSession, APartialOverlaySectionKeepsTheOtherOverlaysStandard) {
    TimecodeOverlaySettings timecode;
    timecode.fontSize = 60;
    timecode.isEnabled = false;
    // Only the timecode part of the overlay is given, so both watermarks must be filled in one by
    // one instead of the whole overlay section being reset or rejected.
    const ProjectSession session =
        decodedSession({{"overlay", {{"timecode", json(timecode)}}}, {"navigatorSnap", "oneHour"}});
    EXPECT_EQ(session.overlay.timecode, timecode);
    EXPECT_EQ(session.overlay.imageWatermark, ImageWatermarkSettings::standard());
    EXPECT_EQ(session.overlay.textWatermark, TextWatermarkSettings::standard());
    EXPECT_EQ(session.navigatorSnap, PictureNavigatorSnap::oneHour);
}

TEST(ProjectSession, WritesEveryKeyAndReadsBackEqual) {
    ProjectSession session;
    // An item in the timeline makes the round trip cover nested data; audio and the snap step
    // below also differ from their standard values, so a key dropped on writing would break the
    // final equality.
    session.timeline.items.push_back(
        ProjectTestSupport::slot("01:00:00:00", {ProjectTestSupport::version("a.mov")}));
    session.picture.brightness = 0.25;
    session.audio.isEnabled = true;
    session.waveform.isEnabled = false;
    session.navigatorSnap = PictureNavigatorSnap::oneMinute;
    const json written = session;
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // The default nlohmann object keeps its keys sorted, so this list is alphabetical whatever
    // order the writer uses. A new session key must be added here in its sorted place.
    EXPECT_EQ(keys, (std::vector<std::string>{"audio", "navigatorSnap", "overlay", "picture",
                                              "timeline", "waveform"}));
    EXPECT_EQ(written["navigatorSnap"], "oneMinute");
    EXPECT_EQ(decodedSession(written), session);
}

TEST(ProjectSession, AnUnknownSnapStepFailsTheWholeSession) {
    EXPECT_THROW(decodedSession({{"navigatorSnap", "weekly"}}), JsonDecodeError);
    // A section of the wrong type, here a string in place of the picture settings, throws as well,
    // unlike a null one.
    EXPECT_THROW(decodedSession({{"picture", "bright"}}), JsonDecodeError);
}

TEST(ProjectSession, TheUnnamedSessionComesFromTheStoredSettings) {
    QTemporaryDir dir;
    // The defaults live in a temporary directory, which is declared first and therefore removed
    // last, after the objects using it are destroyed.
    UserDefaults defaults(dir.filePath("defaults.plist"));
    AppSettingsStore settings(defaults);
    VideoTimeline timeline;
    // The standard timeline has this flag false, so setting it shows that the caller's timeline is
    // carried into the session.
    timeline.isFrameRateEstablished = true;

    EXPECT_EQ(ProjectSession::unnamed(settings, timeline).timeline, timeline);
    ProjectSession expected = ProjectSession::standard();
    expected.timeline = timeline;
    EXPECT_EQ(ProjectSession::unnamed(settings, timeline), expected);

    TextWatermarkSettings text;
    text.isEnabled = true;
    text.text = "Screener";
    ASSERT_TRUE(defaults.set("OverlayTextWatermark", QByteArray::fromStdString(json(text).dump())));
    // Malformed JSON affects only its own setting: the image watermark becomes standard while the
    // valid text watermark beside it is still read.
    ASSERT_TRUE(defaults.set("OverlayImageWatermark", QByteArray("{not json")));
    // The same word that makes session JSON throw falls back to tenMinutes when it comes from the
    // stored settings.
    ASSERT_TRUE(defaults.set("PictureNavigatorSnap", "weekly"));
    // Out-of-range numbers are pulled to a limit, not reset: 3.0 is read as 2.0 here, and the
    // opacity of 0.1 below as 0.25.
    ASSERT_TRUE(defaults.set("PictureSaturation", 3.0));
    ASSERT_TRUE(defaults.set("VideoAudioEnabled", true));
    ASSERT_TRUE(defaults.set("TCOverlayEnabled", false));
    ASSERT_TRUE(defaults.set("WaveformOpacity", 0.1));
    ProjectSession session = ProjectSession::unnamed(settings, timeline);
    EXPECT_EQ(session.overlay.textWatermark, text);
    EXPECT_EQ(session.overlay.imageWatermark, ImageWatermarkSettings::standard());
    EXPECT_EQ(session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
    EXPECT_EQ(session.picture.saturation, 2.0);
    EXPECT_TRUE(session.audio.isEnabled);
    EXPECT_FALSE(session.overlay.timecode.isEnabled);
    EXPECT_EQ(session.waveform.opacity, 0.25);

    // A valid step replaces the bad one through the same settings object, so a change in the
    // defaults shows up in the next unnamed session.
    ASSERT_TRUE(defaults.set("PictureNavigatorSnap", "oneHour"));
    EXPECT_EQ(ProjectSession::unnamed(settings, timeline).navigatorSnap,
              PictureNavigatorSnap::oneHour);
}

TEST(ProjectDocument, EqualOnlyWithTheSameProjectLocationAndUnsavedFlag) {
    const OrsanProject project = ProjectTestSupport::project();
    // Baseline with no location and a false flag; each inequality below changes just one of these
    // two, so neither can be left out of the comparison.
    const ProjectDocument unsaved{project, std::nullopt, false};
    EXPECT_EQ(unsaved, (ProjectDocument{project, std::nullopt, false}));
    EXPECT_NE(unsaved, (ProjectDocument{project, QString("/films/cut.orsan"), false}));
    EXPECT_NE(unsaved, (ProjectDocument{project, std::nullopt, true}));
}
