/*
 * Checks that a published timeline, its active slot and its compare version reach the waveform
 * controller, and that a session's waveform settings are adopted and reported back. The first test
 * runs real analyses on movie files in the harness's temporary folder, so it waits for them to end
 * before it looks at segments, log lines and cache files. The second keeps the waveform disabled
 * throughout and needs no waiting.
 */
#include "Model/AppModel.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/WaveformAnalysisRun.h"
#include "support/EventLoopWaiting.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

MediaInfo inspectedAt(const QString& path, MediaTime duration) {
    MediaInfo info = TimelineTestSupport::mediaInfo(FrameRate::fps25(), duration);
    info.url = path;
    return info;
}

// A run counts as pending for as long as its object is a child of the controller, so the wait ends
// when no such child is left. Call it after the timeline is published: before that there may be no
// run yet and it would succeed at once.
bool waitForAnalyses(AppModel& model) {
    return waitUntil(
        [&] { return model.waveformController().findChildren<WaveformAnalysisRun*>().isEmpty(); },
        60000);
}

TEST(AppModelWaveformTest, TheHubHandsTheTimelineTheActiveSlotAndTheCompareVersionToTheWaveform) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    // 125/25 is 5 seconds, so the first slot covers 3600 to 3605 and ends before the second one
    // starts at 3610.
    const auto reel =
        inspectedAt(AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::h264Mov25, "reel1.mov"),
                    MediaTime(125, 25));
    const auto compare = inspectedAt(
        AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::h264Mov25, "reel1-b.mov"),
        MediaTime(125, 25));
    const auto silent = inspectedAt(
        AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::nineFrames, "silent.mov"),
        MediaTime(9, 25));
    PictureVersion active = TimelineTestSupport::version("reel1", reel);
    PictureVersion armed = TimelineTestSupport::version("reel1-b", compare);
    PictureSlot first = TimelineTestSupport::slot("01:00:00:00", {active, armed});
    first.setActiveVersion(active.id);
    first.setCompareVersion(armed.id);
    const PictureSlot second =
        TimelineTestSupport::slot("01:00:10:00", {TimelineTestSupport::version("silent", silent)});

    // Lines logged by the start are dropped, so the order and the counts below belong to the
    // published timeline alone.
    h.clearLog();
    AppModelTestAccess::publishTimeline(model, TimelineTestSupport::timeline({first, second}));
    // The focused slot is the first: its compare version is analysed after the two placed ones.
    EXPECT_EQ(h.logLinesStartingWith("waveform analysis preparation"),
              (QStringList{"waveform analysis preparation file=reel1.mov",
                           "waveform analysis preparation file=silent.mov",
                           "waveform analysis preparation file=reel1-b.mov"}));
    ASSERT_TRUE(waitForAnalyses(model));
    const WaveformFeatureController& waveform = model.waveformController();
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::ready());
    // Three movies are analysed but there are two segments: the compare version gets no place of
    // its own on the map.
    ASSERT_EQ(waveform.timelineMap().segments().size(), 2u);
    EXPECT_EQ(waveform.timelineMap().segments()[0].itemID, first.id);
    EXPECT_DOUBLE_EQ(waveform.timelineMap().segments()[0].startSeconds, 3600.0);
    EXPECT_DOUBLE_EQ(waveform.timelineMap().segments()[1].startSeconds, 3610.0);
    EXPECT_NE(waveform.timelineMap().segments()[0].analysis, nullptr);
    // The silent movie keeps its segment, only without an analysis, so a reader of the map has to
    // expect null here.
    EXPECT_EQ(waveform.timelineMap().segments()[1].analysis, nullptr);
    EXPECT_EQ(h.logLinesStartingWith("waveform no audio track").size(), 1);
    // The two writes are for reel1.mov and reel1-b.mov; the movie without an audio track leaves no
    // cache file.
    EXPECT_EQ(h.logLinesStartingWith("waveform cache write key=").size(), 2);
    EXPECT_EQ(QDir(h.dir.filePath("Waveforms")).entryList({"*.owfc"}).size(), 2);

    // The DAW enters the silent slot: the state shown is its own.
    model.noteActiveSlotChanged(second.id);
    // No new analysis is waited for: the outcome is already known for each slot, and the state
    // switches with the active one.
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::noAudio());
    model.noteActiveSlotChanged(first.id);
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::ready());
}

TEST(AppModelWaveformTest, AnAdoptedSessionCarriesTheWaveformSettingsBothWays) {
    Harness h;
    AppModel& fresh = h.make();
    fresh.start();
    EXPECT_EQ(fresh.waveformController().settings(), WaveformSettings::standard());
    EXPECT_EQ(fresh.waveformController().state(), WaveformAnalysisState::disabled());

    ProjectSession session = AppModelProjectFiles::distinctSession();
    // Disabled settings leave the state the same before and after opening, so it is the comparison
    // of the settings, with the opacity of 0.4, that shows the session was adopted.
    session.waveform.isEnabled = false;
    session.waveform.opacity = 0.4;
    const QString file = h.dir.filePath("Reel.orsan");
    (void)AppModelProjectFiles::writeProject(file, session);
    h.clearLog();
    fresh.openProject(file, AppLanguage::english);
    EXPECT_EQ(fresh.waveformController().settings(), session.waveform);
    EXPECT_EQ(fresh.currentSession().waveform, session.waveform);
    EXPECT_EQ(fresh.waveformController().state(), WaveformAnalysisState::disabled());
    // The log was cleared just before opening, so this one line comes from adopting the project
    // and not from the start.
    EXPECT_EQ(h.logLinesStartingWith("waveform disabled").size(), 1);
}

} // namespace
