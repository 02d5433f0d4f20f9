/*
 * Drives the media search sheet through real clicks and key presses, and checks both what it shows
 * and what it does to the model. Candidates go into the model's movie intake first. A sheet is
 * then opened over a shown window, and its ticks decide which timeline versions get a new path.
 * Accepting or cancelling empties the candidate list and hides the sheet, so the tests read the
 * results from the intake, the timeline and the log. Ticks belong to version IDs, so a test that
 * expects relinking must give its candidates the IDs of versions in the published timeline.
 */
#include "UI/MainWindow/MediaSearchSheet.h"

#include "Model/AppModelTestSupport.h"
#include "Platform/UuidText.h"
#include "Timeline/TimelineTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace AppModelTestSupport;

namespace {

// Each call makes a fresh version ID, so two candidates with the same name are still different
// matches, while copies of one candidate share its ID. Only the path text is built here and no
// file is created. Tests that relink overwrite the ID and call touch() on the path.
MediaSearchCandidate
searchCandidate(const QString& name, std::optional<double> stored, std::optional<double> found,
                const QString& folder = QStringLiteral("/Volumes/Media/found")) {
    MediaSearchCandidate c;
    c.versionID = QUuid::createUuid();
    c.displayName = name;
    c.url = folder + QLatin1Char('/') + name;
    c.storedDurationSeconds = stored;
    c.foundDurationSeconds = found;
    return c;
}

// The sheet over a shown main window, opened as the main window opens it.
struct Sheet {
    // Candidates that should take part in the initial selection must be in the model before this
    // runs, because opening the sheet makes that selection. The parent window has to be exposed
    // first. EXPECT is used because gtest's fatal assertions cannot be used in a constructor.
    Sheet(AppModel& model, AppLanguage language = AppLanguage::english) {
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window is the Qt parent and deletes the sheet, so the raw pointer needs no delete.
        sheet = new MediaSearchSheet(model.movieIntake(), language, &window);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    // Looks the box up by version ID on every call, so a test can go on using it after the list
    // has been redrawn.
    QCheckBox& box(const MediaSearchCandidate& c) const {
        QCheckBox* found = sheet->checkBox(c.versionID);
        EXPECT_NE(found, nullptr) << c.displayName.toStdString();
        return *found;
    }
    void click(const MediaSearchCandidate& c) const { QTest::mouseClick(&box(c), Qt::LeftButton); }
    QWidget window;
    MediaSearchSheet* sheet = nullptr;
};

// An empty file at the path, so that it can be referenced.
void touch(const QString& path) {
    // Opening for writing creates the file, and the destructor closes it. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList appliedLines(Harness& h) {
    return h.logLinesStartingWith(QStringLiteral("media search applied"));
}

} // namespace

// A difference of 1.5 seconds counts as disagreement and 0.9 does not. When either length is
// unknown there is nothing to contradict, so the match is ticked and carries no warning.
TEST(MediaSearchSheetTest, OnlyMatchesWhoseLengthsAgreeAreTickedAtFirstAndOnlyTheOthersWarn) {
    Harness h;
    AppModel& model = h.make();
    const auto apart = searchCandidate("apart.mov", 100.0, 101.5);
    const auto close = searchCandidate("close.mov", 100.0, 100.9);
    const auto noStored = searchCandidate("no-stored.mov", std::nullopt, 50.0);
    const auto noFound = searchCandidate("no-found.mov", 50.0, std::nullopt);
    model.movieIntake().setMediaSearchCandidates({apart, close, noStored, noFound});

    // The candidates are already in the model, yet a sheet that was never opened has no ticks.
    // This pins the initial selection to opening, not to construction.
    MediaSearchSheet unshown(model.movieIntake(), AppLanguage::english);
    EXPECT_TRUE(unshown.selected().isEmpty());
    EXPECT_FALSE(unshown.useSelectedButton().isEnabled());

    Sheet s(model);
    EXPECT_TRUE(s.sheet->hasSetInitialSelection());
    EXPECT_EQ(s.sheet->selected(),
              (QSet<QUuid>{close.versionID, noStored.versionID, noFound.versionID}));
    // The warning shows rounded lengths: 100.0 is 1 minute 40, and 101.5 rounds to 102, hence
    // 00:01:42. An empty warning means that the row must have no warning label.
    const struct {
        MediaSearchCandidate c;
        bool ticked;
        QString warning;
    } rows[] = {
        {apart, false, "project says 00:01:40, this file is 00:01:42"},
        {close, true, {}},
        {noStored, true, {}},
        {noFound, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.c.displayName.toStdString());
        EXPECT_EQ(s.box(row.c).isChecked(), row.ticked);
        QLabel* warning = s.sheet->lengthWarning(row.c.versionID);
        EXPECT_EQ(warning != nullptr, !row.warning.isEmpty());
        if (warning != nullptr) {
            EXPECT_EQ(warning->text(), row.warning);
            EXPECT_TRUE(warning->isVisible());
        }
        EXPECT_EQ(s.sheet->folderLabel(row.c.versionID)->text(), "/Volumes/Media/found");
    }
    EXPECT_TRUE(s.sheet->useSelectedButton().isEnabled());
    EXPECT_EQ(s.sheet->width(), MediaSearchSheet::sheetWidth);
}

// Rounding comes before the split into fields, so 59.5 becomes 60 and carries into the minutes,
// and 3725.4 becomes 3725, which is 1 h 2 min 5 s. Hours do not wrap at 24 or stop at two digits.
// Missing, non-finite and enormous values give a dash instead of a meaningless number.
TEST(MediaSearchSheetTest, LengthsAreWholeSecondsRoundedHalfAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> seconds;
        QString text;
    } cases[] = {
        {std::nullopt, "—"}, {0.0, "00:00:00"},    {0.5, "00:00:01"},    {0.49, "00:00:00"},
        {59.5, "00:01:00"},  {3600.0, "01:00:00"}, {3725.4, "01:02:05"}, {360000.0, "100:00:00"},
        {-1.5, "-00:00:02"}, {nan, "—"},           {infinity, "—"},      {1e300, "—"},
    };
    for (const auto& c : cases) {
        // The -999 appears only in the failure message, where it marks the case without a value.
        EXPECT_EQ(MediaSearchSheet::timeText(c.seconds), c.text) << c.seconds.value_or(-999);
    }

    // The stored length comes first and the found one second. Swapping them would tell the user
    // the opposite of what is true.
    const auto film = searchCandidate("film.mov", 3725.4, 3600.0);
    EXPECT_EQ(MediaSearchSheet::lengthDisagreement(film, AppLanguage::english),
              "project says 01:02:05, this file is 01:00:00");
    EXPECT_EQ(MediaSearchSheet::lengthDisagreement(film, AppLanguage::russian),
              "в проекте 01:02:05, у файла 01:00:00");
}

TEST(MediaSearchSheetTest, TheSheetSpeaksTheLanguageItWasMadeIn) {
    Harness h;
    AppModel& model = h.make();
    // The lengths differ by about two minutes, which guarantees a warning label whose language can
    // be checked.
    const auto film = searchCandidate("film.mov", 3725.4, 3600.0);
    model.movieIntake().setMediaSearchCandidates({film});
    Sheet s(model, AppLanguage::russian);
    EXPECT_EQ(s.sheet->cancelButton().text(), "Отмена");
    EXPECT_EQ(s.sheet->useSelectedButton().text(), "Применить отмеченные");
    EXPECT_EQ(s.sheet->lengthWarning(film.versionID)->text(),
              "в проекте 01:02:05, у файла 01:00:00");
    QStringList texts;
    // The heading and the explanation are found by their text among all labels, so the test does
    // not depend on their place in the layout.
    for (const QLabel* label : s.sheet->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Часть медиа не найдена"));
    EXPECT_TRUE(texts.contains("Эти файлы найдены по имени. Отметьте те, которые применить."));
}

TEST(MediaSearchSheetTest, WithNothingTickedReturnDoesNothingAndEscapeCancelsWithoutRelinking) {
    Harness h;
    AppModel& model = h.make();
    // Equal lengths and two unknown lengths both start ticked, so one click on each leaves nothing
    // selected.
    const auto first = searchCandidate("first.mov", 10.0, 10.0);
    const auto second = searchCandidate("second.mov", std::nullopt, std::nullopt);
    const std::vector<MediaSearchCandidate> offered{first, second};
    model.movieIntake().setMediaSearchCandidates(offered);
    Sheet s(model);

    s.click(first);
    EXPECT_TRUE(s.sheet->useSelectedButton().isEnabled());
    s.click(second);
    EXPECT_TRUE(s.sheet->selected().isEmpty());
    EXPECT_FALSE(s.sheet->useSelectedButton().isEnabled());

    // Return is sent to the sheet and then to a focused box, because a key press starts at the
    // widget that receives it. Neither way may accept an empty selection, so the offered list must
    // stay whole and the sheet open.
    QTest::keyClick(s.sheet, Qt::Key_Return);
    s.box(first).setFocus();
    QTest::keyClick(&s.box(first), Qt::Key_Return);
    EXPECT_EQ(model.movieIntake().mediaSearchCandidates(), offered);
    EXPECT_TRUE(s.sheet->isVisible());

    QTest::keyClick(s.sheet, Qt::Key_Escape);
    EXPECT_TRUE(model.movieIntake().mediaSearchCandidates().empty());
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(appliedLines(h).isEmpty());
}

TEST(MediaSearchSheetTest, CancelRelinksNothingAndEmptiesTheList) {
    Harness h;
    AppModel& model = h.make();
    const PictureVersion version = TimelineTestSupport::version("reel");
    publishTimeline(model, TimelineTestSupport::timeline(
                               {TimelineTestSupport::slot("01:00:00:00", {version})}));
    // The ID belongs to a version in the timeline and the file exists, so this match is ready to
    // be relinked. An unchanged version at the end is then the effect of Cancel, not of a match
    // that could not be applied.
    auto found = searchCandidate("reel.mov", std::nullopt, 12.0, h.dir.path());
    found.versionID = version.id;
    touch(found.url);
    model.movieIntake().setMediaSearchCandidates({found});
    Sheet s(model);
    ASSERT_TRUE(s.box(found).isChecked());

    QTest::mouseClick(&s.sheet->cancelButton(), Qt::LeftButton);

    EXPECT_TRUE(model.movieIntake().mediaSearchCandidates().empty());
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_TRUE(appliedLines(h).isEmpty());
    EXPECT_EQ(model.timelineEditor().timeline().items.at(0).versions.at(0), version);
}

TEST(MediaSearchSheetTest, UseSelectedRelinksTheTickedMatchesInListOrder) {
    Harness h;
    AppModel& model = h.make();
    std::vector<PictureVersion> versions;
    std::vector<PictureSlot> slotList;
    std::vector<MediaSearchCandidate> offered;
    for (const char* name : {"one", "two", "three"}) {
        versions.push_back(TimelineTestSupport::version(name));
        // The size is read before the slot is added, so the three slots start at 01, 02 and 03
        // hours.
        slotList.push_back(TimelineTestSupport::slot(
            QStringLiteral("0%1:00:00:00").arg(slotList.size() + 1), {versions.back()}));
        auto c = searchCandidate(QString(name) + ".mov", 20.0, 20.0, h.dir.path());
        c.versionID = versions.back().id;
        touch(c.url);
        offered.push_back(c);
    }
    publishTimeline(model, TimelineTestSupport::timeline(slotList));
    model.movieIntake().setMediaSearchCandidates(offered);
    Sheet s(model);
    ASSERT_EQ(s.sheet->selected().size(), 3);

    // Untick everything, then tick the last before the first.
    for (const auto& c : offered) {
        s.click(c);
    }
    // The ticking order is third, then first, while the log is expected to show first, then third.
    // An implementation that applied matches in click order would fail.
    s.click(offered[2]);
    s.click(offered[0]);
    // The list redrawn (the same matches published again with one more) keeps the user's ticks
    // and makes no new initial selection.
    auto extra = searchCandidate("extra.mov", std::nullopt, std::nullopt);
    // The extra match has no lengths, so an initial selection would have ticked it. Finding it
    // unticked shows that the selection is made once per opening.
    model.movieIntake().setMediaSearchCandidates({offered[0], offered[1], offered[2], extra});
    EXPECT_TRUE(s.box(offered[0]).isChecked());
    EXPECT_FALSE(s.box(offered[1]).isChecked());
    EXPECT_TRUE(s.box(offered[2]).isChecked());
    EXPECT_FALSE(s.box(extra).isChecked());
    model.movieIntake().setMediaSearchCandidates(offered);

    // Return means "Use Selected" even while the focus is on Cancel.
    s.sheet->cancelButton().setFocus();
    // In a dialog, a focused push button normally takes Return as its own click, which here would
    // cancel and relink nothing.
    QTest::keyClick(&s.sheet->cancelButton(), Qt::Key_Return);

    EXPECT_EQ(appliedLines(h),
              (QStringList{"media search applied version=" + uuidText(versions[0].id) +
                               " path=" + offered[0].url,
                           "media search applied version=" + uuidText(versions[2].id) +
                               " path=" + offered[2].url}));
    EXPECT_TRUE(model.movieIntake().mediaSearchCandidates().empty());
    EXPECT_FALSE(s.sheet->isVisible());
    const auto& items = model.timelineEditor().timeline().items;
    EXPECT_EQ(items.at(0).versions.at(0).lastKnownPath, offered[0].url);
    // The unticked version is compared whole, so a change to any compared field would show, not
    // just a new path.
    EXPECT_EQ(items.at(1).versions.at(0), versions[1]);
    EXPECT_EQ(items.at(2).versions.at(0).lastKnownPath, offered[2].url);
}

TEST(MediaSearchSheetTest, TheListGrowsWithItsRowsBetweenItsBounds) {
    Harness h;
    AppModel& model = h.make();
    model.movieIntake().setMediaSearchCandidates(
        {searchCandidate("one.mov", std::nullopt, std::nullopt)});
    Sheet s(model);
    EXPECT_EQ(s.sheet->list().height(), MediaSearchSheet::minimumListHeight);
    std::vector<MediaSearchCandidate> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(searchCandidate(QStringLiteral("reel %1.mov").arg(i), 60.0, 60.0));
    }
    // The sheet is already open, so the new height must follow from publishing the list alone.
    // Forty rows are enough to reach the upper bound.
    model.movieIntake().setMediaSearchCandidates(many);
    EXPECT_EQ(s.sheet->list().height(), MediaSearchSheet::maximumListHeight);
    // A click on the text of a row ticks it like a click on its box.
    QLabel* folder = s.sheet->folderLabel(many[0].versionID);
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_TRUE(s.box(many[0]).isChecked());
}
