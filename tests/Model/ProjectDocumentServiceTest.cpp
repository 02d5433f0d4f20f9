#include "Model/AppModel.h"

#include "Diagnostics/DiagnosticsLogger.h"
#include "Model/OpenProjectState.h"
#include "Model/ProjectDocumentService.h"
#include "Model/ProjectWork.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Project/OrsanProject.h"
#include "support/EventLoopWaiting.h"
#include "support/TestMovies.h"

#include "Platform/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

// One text serves three places, which the tests compare separately: the window title, the name
// suggested in the save panel and the project name stored in the file. A language other than
// Russian gets the English text.
QString untitled(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Без имени")
                                            : QStringLiteral("Untitled");
}

// The recent list holds canonical paths, while a document's url keeps the path it was opened or
// saved with, so the tests pass list entries through here and compare urls directly. QFileInfo
// gives an empty string for a file that does not exist: call this only once the file is written.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// The recent list as the settings file holds it, read back from disk.
QStringList storedRecentProjects(const Harness& h) {
    // A UserDefaults of its own on the same path, so the answer does not depend on what the
    // model's own defaults object holds at that moment.
    const UserDefaults reread(h.defaults.filePath());
    QStringList paths;
    for (const UserDefaults::Value& value :
         reread.arrayValue(QStringLiteral("RecentProjects")).value_or(UserDefaults::Array{})) {
        // An entry that is not a string makes std::get throw, so a wrongly typed list fails the
        // test instead of being skipped over. A missing key gives an empty list.
        paths << std::get<QString>(value);
    }
    return paths;
}

// "Reel.orsan" holding the distinct session, opened and then changed (the navigator snaps to a
// minute); its path.
QString openChangedReel(Harness& h, AppModel& model) {
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    // The file just written holds oneHour, so oneMinute is a real difference. Tests later tell a
    // saved file from an untouched one by which of the two values it holds.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    return file;
}

// The session a new project made over the distinct session's work starts with.
ProjectSession inheritedSession() {
    ProjectSession session = distinctSession();
    session.timeline = VideoTimeline{};
    // Replacing the whole timeline also drops its rate, so the 29.97 of the distinct session is
    // put back. The rate carries over to the new project, but the flag below says that it does not
    // count as established.
    session.timeline.frameRate = FrameRate::fps29_97();
    session.timeline.isFrameRateEstablished = false;
    return session;
}

// The open project's service alone: real defaults and recovery folder, scripted panels, a clock
// that stands, and in place of the services that hold the work the timeline and settings the test
// holds and a record of what the service asked of them.
struct DocumentAlone {
    // The order of the members matters. The folder comes first because the paths below are taken
    // from it, and the standard defaults come before the logger that is built on them. Destruction
    // runs the other way round, so the folder is removed after everything that has files in it.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    UserDefaults standard{dir.filePath(QStringLiteral("standard.plist"))};
    DiagnosticsLogger logger{standard, dir.filePath(QStringLiteral("frame-sync.log")),
                             [](int, const QString&) {}};
    ScriptedPanelsAndAlerts panels;
    VisualTimelinePositionProvider clock;
    OpenProjectState openProject;
    VideoTimeline timeline;
    // These stay as the test set them. Adopting a session replaces the timeline above but only
    // records the rest, so a later capture still combines these settings with whatever timeline is
    // current.
    ProjectSession settings = distinctSession();
    // One entry for each session handed over, in order, so a test can check how often the service
    // adopted one as well as what it contained.
    std::vector<ProjectSession> adoptedSettings;
    QStringList errors;
    int finishedPlans = 0;

    // The error handler captures this object and the work refers back to it, so the object must
    // stay where it is and outlive the service. Declaring it before the service in a test is
    // enough, since locals are destroyed in reverse order.
    std::unique_ptr<ProjectDocumentService> make() {
        auto service = std::make_unique<ProjectDocumentService>(
            defaults, panels, openProject, work, clock, dir.filePath(QStringLiteral("Recovery")),
            ModelLog(logger));
        QObject::connect(service.get(), &ProjectDocumentService::errorRaised,
                         [this](const QString& message) { errors << message; });
        return service;
    }

    // The work the service takes and hands over: the test's timeline and settings.
    struct Work final : ProjectWork {
        // Runs while the surrounding object is still being built, and therefore only stores the
        // reference and reads nothing through it.
        explicit Work(DocumentAlone& alone)
            : alone(alone) {}
        // The settings carry a timeline of their own, from the distinct session. It is replaced in
        // the copy, so the test's separate timeline is the one that reaches a file.
        ProjectSession capture() const override {
            ProjectSession session = alone.settings;
            session.timeline = alone.timeline;
            return session;
        }
        const VideoTimeline& timeline() const override { return alone.timeline; }
        void adopt(const ProjectSession& session) override {
            alone.timeline = session.timeline;
            alone.adoptedSettings.push_back(session);
        }
        void endOpenImportPlan() override { ++alone.finishedPlans; }
        DocumentAlone& alone;
    } work{*this};
};

} // namespace

// Alone: New keeps the settings and the rate over an empty timeline and ends an open plan;
// a change marks it; Save As writes the file the service opens again, and only then lists it.
TEST(ProjectDocumentServiceTest, AloneANewProjectIsSavedAndOpensAgainWithItsWork) {
    DocumentAlone a;
    const std::unique_ptr<ProjectDocumentService> service = a.make();
    // New needs something to empty: with one slot here, the check for no items shows that the
    // service handed over an empty timeline rather than left the old one alone.
    a.timeline = TimelineTestSupport::timeline(
        {TimelineTestSupport::slot("01:00:00:00", {TimelineTestSupport::version("reel")})});
    a.timeline.frameRate = FrameRate::fps29_97();
    ASSERT_FALSE(service->isProjectOpen());

    service->newProject(AppLanguage::english);
    ASSERT_TRUE(service->isProjectOpen());
    EXPECT_EQ(service->windowTitle(AppLanguage::english), untitled(AppLanguage::english));
    EXPECT_TRUE(a.timeline.items.empty());
    EXPECT_EQ(a.timeline.frameRate, FrameRate::fps29_97());
    EXPECT_EQ(a.finishedPlans, 1);
    // Exactly one session is handed over by New. Its overlay equals the test's own, which shows
    // that the settings came from a capture of the current work and not from defaults.
    ASSERT_EQ(a.adoptedSettings.size(), 1u);
    EXPECT_EQ(a.adoptedSettings.back().overlay, a.settings.overlay);
    EXPECT_FALSE(service->document()->hasUnsavedChanges);

    a.timeline = TimelineTestSupport::timeline(
        {TimelineTestSupport::slot("02:00:00:00", {TimelineTestSupport::version("second")})});
    service->noteProjectChanged();
    EXPECT_TRUE(service->document()->hasUnsavedChanges);
    const QString path = a.dir.filePath(QStringLiteral("Cue.orsan"));
    a.panels.saveAnswers.push_back(path);
    ASSERT_TRUE(service->saveWithPanel(AppLanguage::english));
    EXPECT_FALSE(service->document()->hasUnsavedChanges);
    // The project was created as untitled. Once it has a file, the title is taken from the file's
    // name without its extension: Cue.orsan gives Cue.
    EXPECT_EQ(service->windowTitle(AppLanguage::english), QStringLiteral("Cue"));
    EXPECT_EQ(service->recentProjects().urls, QStringList{canonical(path)});

    // Another run opens the file: its timeline and settings are adopted.
    DocumentAlone b;
    // This one has its own defaults and recovery folder, so what it adopts can only come from the
    // project file. That file lies in the first object's temporary folder, which must still exist
    // here.
    const std::unique_ptr<ProjectDocumentService> reopened = b.make();
    reopened->openProject(path, AppLanguage::english);
    ASSERT_TRUE(reopened->isProjectOpen()) << b.errors.join(u'\n').toStdString();
    EXPECT_EQ(b.timeline.items.size(), 1u);
    // The slot at 02:00:00:00 was put in after New, so finding it shows that the save captured the
    // work as it stood at the time of saving, not the empty timeline the project was created with.
    EXPECT_EQ(b.timeline.items.front().startTimecode, QStringLiteral("02:00:00:00"));
    ASSERT_FALSE(b.adoptedSettings.empty());
    // The comparison reads what the service handed over. Comparing b's settings instead would
    // prove nothing, since they start out as the same distinct session whatever the file holds.
    EXPECT_EQ(b.adoptedSettings.back().overlay, a.settings.overlay);
    EXPECT_TRUE(b.errors.isEmpty());
}

TEST(ProjectDocumentServiceTest,
     WithoutAProjectTheTitleAndTheSavePanelSayUntitledAndNothingIsMarked) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        Harness h;
        AppModel& model = h.make();
        EXPECT_EQ(model.projectDocument().windowTitle(language), untitled(language));
        // False says that there was no project to save. It is not the report of a failed write:
        // with a project open on a read-only file, the same call returns true and the failure
        // arrives as an error message.
        EXPECT_FALSE(model.projectDocument().saveDocument());

        // With no project open, a changed setting must not bring a document into being. The value
        // is kept all the same, and the file saved further down is expected to contain oneHour.
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneHour);
        EXPECT_EQ(model.projectDocument().document(), std::nullopt);

        // An empty optional is the user cancelling the save panel. The call then returns false and
        // leaves neither a document nor an entry in the recent list.
        h.panels.saveAnswers = {std::nullopt};
        EXPECT_FALSE(model.projectDocument().saveWithPanel(language));
        ASSERT_EQ(h.panels.projectFilePanels.size(), 1u);
        EXPECT_EQ(h.panels.projectFilePanels[0].nameFieldValue, untitled(language));
        EXPECT_EQ(model.projectDocument().document(), std::nullopt);
        EXPECT_TRUE(model.projectDocument().recentProjects().urls.isEmpty());

        // Saved through the panel, the unnamed work becomes a project named after the file.
        publishTimeline(model, TimelineTestSupport::timeline({TimelineTestSupport::slot(
                                   "01:00:00:00", {TimelineTestSupport::version("a")})}));
        const QString file = h.dir.filePath(QStringLiteral("Session A.orsan"));
        h.panels.saveAnswers = {file};
        EXPECT_TRUE(model.projectDocument().saveWithPanel(language));
        ASSERT_TRUE(model.projectDocument().document());
        EXPECT_EQ(model.projectDocument().document()->url, file);
        EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
        // Work that never was a project has no name to keep, so it takes the file's: Session
        // A.orsan gives Session A. A project made with New differs, as it keeps its untitled name
        // inside the file.
        EXPECT_EQ(model.projectDocument().document()->project.projectName,
                  QStringLiteral("Session A"));
        EXPECT_EQ(model.projectDocument().windowTitle(language), QStringLiteral("Session A"));
        const OrsanProject saved = readProject(file);
        EXPECT_EQ(saved.projectName, QStringLiteral("Session A"));
        EXPECT_EQ(saved.formatVersion, 1);
        EXPECT_EQ(saved.session.timeline.items.size(), 1u);
        EXPECT_EQ(saved.session.navigatorSnap, PictureNavigatorSnap::oneHour);
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project saved")),
                  QStringList{QStringLiteral("project saved name=Session A slots=1")});
        EXPECT_EQ(model.projectDocument().recentProjects().urls, QStringList{canonical(file)});
    }
}

TEST(ProjectDocumentServiceTest,
     ANewProjectInheritsEverySettingWithAnEmptyTimelineNamedInTheLanguage) {
    struct Case {
        AppLanguage language;
        QString savePanelTitle;
        QString savePanelPrompt;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Save Project"), QStringLiteral("Save")},
        {AppLanguage::russian, QStringLiteral("Сохранить проект"), QStringLiteral("Сохранить")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savePanelTitle.toStdString());
        Harness h;
        AppModel& model = h.make();
        const QString reelFile = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject reel = writeProject(reelFile, distinctSession());
        model.projectDocument().openProject(reelFile, c.language);
        ASSERT_TRUE(model.projectDocument().document());
        // Read after the reel is opened and before New, so the comparison further down shows
        // whether creating the project wrote an empty timeline over the stored one.
        const auto unnamedTimeline = h.defaults.value(QStringLiteral("VideoTimeline"));

        model.projectDocument().newProject(c.language);
        // The open project had no changes: nothing to ask.
        EXPECT_TRUE(h.panels.unsavedChangesQuestions.empty());
        ASSERT_TRUE(model.projectDocument().document());
        const ProjectDocument& created = *model.projectDocument().document();
        EXPECT_EQ(created.url, std::nullopt);
        EXPECT_FALSE(created.hasUnsavedChanges);
        EXPECT_EQ(created.project.projectName, untitled(c.language));
        EXPECT_EQ(created.project.formatVersion, 1);
        // New starts a separate project and so needs an identity of its own, although it inherits
        // the settings of the reel. Save As, by contrast, keeps the identity.
        EXPECT_NE(created.project.projectID, reel.projectID);
        EXPECT_EQ(created.project.session, inheritedSession());
        EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
        EXPECT_EQ(model.timelineEditor().timeline().frameRate, FrameRate::fps29_97());
        EXPECT_FALSE(model.timelineEditor().timeline().isFrameRateEstablished);
        EXPECT_EQ(model.settings().pictureAdjustments(), distinctSession().picture);
        EXPECT_EQ(model.settings().videoAudioSettings(), distinctSession().audio);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
        EXPECT_EQ(model.projectDocument().currentSession(), inheritedSession());
        EXPECT_EQ(model.projectDocument().windowTitle(c.language), untitled(c.language));
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_EQ(model.projectDocument().autosave(), ProjectAutosave{});
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project created")),
                  QStringList{QStringLiteral("project created, inheriting the current settings")});
        // The unnamed work of the user defaults is left as it was.
        EXPECT_TRUE(h.defaults.value(QStringLiteral("VideoTimeline")) == unnamedTimeline);

        // Saved through the panel, the project keeps its name inside the file; the title
        // follows the file.
        const QString mixFile = h.dir.filePath(QStringLiteral("Mix Stage.orsan"));
        h.panels.saveAnswers = {mixFile};
        EXPECT_TRUE(model.projectDocument().saveWithPanel(c.language));
        ASSERT_EQ(h.panels.projectFilePanels.size(), 1u);
        const ProjectFilePanel& panel = h.panels.projectFilePanels[0];
        EXPECT_EQ(panel.title, c.savePanelTitle);
        EXPECT_EQ(panel.prompt, c.savePanelPrompt);
        EXPECT_EQ(panel.mimeTypes, QStringList{OrsanProject::mimeType});
        EXPECT_EQ(panel.nameFieldValue, untitled(c.language));
        ASSERT_TRUE(model.projectDocument().document());
        EXPECT_EQ(model.projectDocument().document()->url, mixFile);
        EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
        EXPECT_EQ(model.projectDocument().windowTitle(c.language), QStringLiteral("Mix Stage"));
        const OrsanProject saved = readProject(mixFile);
        EXPECT_EQ(saved.projectName, untitled(c.language));
        EXPECT_EQ(saved.projectID, created.project.projectID);
        EXPECT_EQ(saved.session, inheritedSession());
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project saved")),
                  QStringList{QStringLiteral("project saved name=") + untitled(c.language) +
                              QStringLiteral(" slots=0")});
        // The new project enters the list through its save, not when it is created: up to then it
        // has no file to list. The reel, opened earlier, moves to second place.
        EXPECT_EQ(model.projectDocument().recentProjects().urls,
                  (QStringList{canonical(mixFile), canonical(reelFile)}));
    }
}

TEST(ProjectDocumentServiceTest, AFileChosenInTheOpenPanelIsAdoptedNamedAndListedFirst) {
    struct Case {
        AppLanguage language;
        QString title;
        QString prompt;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Open Project"), QStringLiteral("Open")},
        {AppLanguage::russian, QStringLiteral("Открыть проект"), QStringLiteral("Открыть")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Harness h;
        AppModel& model = h.make();
        const QString file = h.dir.filePath(QStringLiteral("Reel One.orsan"));
        // The name inside the file, Inside, differs from the file name, Reel One, so each check
        // below shows which of the two it depends on.
        const OrsanProject written =
            writeProject(file, distinctSession(), QStringLiteral("Inside"));

        model.projectDocument().chooseProject(c.language);
        EXPECT_TRUE(h.panels.unsavedChangesQuestions.empty());
        ASSERT_EQ(h.panels.projectFilePanels.size(), 1u);
        const ProjectFilePanel& panel = h.panels.projectFilePanels[0];
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.prompt, c.prompt);
        EXPECT_EQ(panel.picks, ProjectFilePanel::Picks::projectFile);
        EXPECT_EQ(panel.mimeTypes, QStringList{OrsanProject::mimeType});
        ASSERT_TRUE(h.panels.chooseInProjectOpenPanel(file));
        // The choice does not have to be acted on before the panel call returns, so the test runs
        // the event loop until a document appears. Waiting for any document is enough because none
        // was open before.
        ASSERT_TRUE(waitUntil([&] { return model.projectDocument().document().has_value(); }));

        const ProjectDocument& document = *model.projectDocument().document();
        EXPECT_EQ(document.url, file);
        EXPECT_FALSE(document.hasUnsavedChanges);
        EXPECT_EQ(document.project.projectID, written.projectID);
        EXPECT_EQ(document.project.projectName, QStringLiteral("Inside"));
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
        EXPECT_EQ(model.timelineEditor().timeline().items[0].id,
                  written.session.timeline.items[0].id);
        EXPECT_EQ(model.timelineEditor().timeline().frameRate, FrameRate::fps29_97());
        EXPECT_EQ(model.settings().pictureAdjustments(), distinctSession().picture);
        // The settings and the player each hold the adjustments. Both are compared, since a
        // session adopted by the settings alone would leave the picture and sound playing as
        // before.
        EXPECT_EQ(model.playerEngine().pictureAdjustments(), distinctSession().picture);
        EXPECT_EQ(model.settings().videoAudioSettings(), distinctSession().audio);
        EXPECT_EQ(model.playerEngine().audioSettings(), distinctSession().audio);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
        EXPECT_EQ(model.dawInput().videoStartTCText(), QStringLiteral("01:00:00:00"));
        // The title and the log name the file, not the name inside it.
        EXPECT_EQ(model.projectDocument().windowTitle(c.language), QStringLiteral("Reel One"));
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project opened")),
                  QStringList{QStringLiteral("project opened name=Reel One slots=1 format=1")});
        EXPECT_EQ(model.projectDocument().recentProjects().urls, QStringList{canonical(file)});
        EXPECT_EQ(storedRecentProjects(h), QStringList{canonical(file)});
    }
}

TEST(ProjectDocumentServiceTest, TheRecentListKeepsTheTenLatestFilesMostRecentFirst) {
    Harness h;
    AppModel& model = h.make();
    QStringList files;
    // Twelve files are two more than the list holds, so the oldest entries have to fall off.
    for (int i = 0; i < 12; ++i) {
        files << h.dir.filePath(QStringLiteral("Reel %1.orsan").arg(i));
        (void)writeProject(files.back(), ProjectSession{});
    }
    for (const QString& file : files) {
        model.projectDocument().openProject(file, AppLanguage::english);
    }
    // Opened again, a listed file moves to the head instead of appearing twice.
    model.projectDocument().openProject(files[3], AppLanguage::english);

    // Opening files 0 to 11 leaves 11 down to 2, with 0 and 1 dropped. Opening file 3 again moves
    // it to the head, which gives 3, then 11 down to 4, then 2: one, eight and one entries, ten in
    // all. Had file 3 been added a second time, file 2 would have been pushed out.
    QStringList expected{canonical(files[3])};
    for (int i = 11; i >= 4; --i) {
        expected << canonical(files[i]);
    }
    expected << canonical(files[2]);
    EXPECT_EQ(model.projectDocument().recentProjects().urls, expected);
    EXPECT_EQ(storedRecentProjects(h), expected);

    // The next run starts with the same list.
    h.model.reset();
    // The first model is destroyed before this one is made, so the list can only have come from
    // the stored settings.
    EXPECT_EQ(h.make().projectDocument().recentProjects().urls, expected);
}

// Two instances of the program on one settings file: each notes what it opens over what the
// file lists now, so neither drops the other's projects from the list, and the settings the
// other changed stay as they are.
TEST(ProjectDocumentServiceTest, TwoInstancesOnOneSettingsFileKeepEachOthersRecentProjects) {
    Harness h;
    AppModel& first = h.make();
    // A separate defaults object on the same path: the second model learns of the first one's
    // recent projects through the file, as another running program would.
    UserDefaults otherDefaults(h.defaults.filePath());
    ScriptedPanelsAndAlerts otherPanels;
    ScriptedMotionPreference otherMotion;
    AppModel second(otherDefaults, h.standard, otherPanels, otherMotion, h.options());
    QStringList files;
    for (const char* name : {"Reel", "Two", "Three"}) {
        files << h.dir.filePath(QString::fromLatin1(name) + QStringLiteral(".orsan"));
        (void)writeProject(files.back(), ProjectSession{});
    }

    first.projectDocument().openProject(files[0], AppLanguage::english);
    second.projectDocument().openProject(files[1], AppLanguage::english);
    (void)otherDefaults.set(QStringLiteral("AlwaysOnTop"), true);
    // The first instance last wrote the list when it contained Reel alone. If it wrote from that
    // memory now, the result would be Three, Reel, and Two would be lost. It has to read the file
    // again, add Three in front and so arrive at Three, Two, Reel.
    first.projectDocument().openProject(files[2], AppLanguage::english);

    const QStringList all{canonical(files[2]), canonical(files[1]), canonical(files[0])};
    EXPECT_EQ(storedRecentProjects(h), all);
    EXPECT_EQ(first.projectDocument().recentProjects().urls, all);
    // AlwaysOnTop was set through the other instance between the first one's two writes. A write
    // of every value the first instance remembered, instead of the recent list alone, would have
    // dropped it.
    EXPECT_EQ(UserDefaults(h.defaults.filePath()).boolValue(QStringLiteral("AlwaysOnTop")), true);
}

// A third instance holds the settings file (stopped inside its write) while two others open a
// project each. The third puts its own list over the file: it added a project and dropped one.
// Once it lets go, the other two write their projects into the list as it then stands: both are
// listed, and what the third added or dropped stays so.
TEST(ProjectDocumentServiceTest, ProjectsOpenedWhileAnotherInstanceHoldsTheSettingsAllStayListed) {
    Harness h;
    AppModel& first = h.make();
    UserDefaults otherDefaults(h.defaults.filePath());
    ScriptedPanelsAndAlerts otherPanels;
    ScriptedMotionPreference otherMotion;
    AppModel second(otherDefaults, h.standard, otherPanels, otherMotion, h.options());
    const auto project = [&](const char* name) {
        const QString file = h.dir.filePath(QString::fromLatin1(name) + QStringLiteral(".orsan"));
        (void)writeProject(file, ProjectSession{});
        return canonical(file);
    };
    const QString old = project("Old");
    const QString reel = project("Reel");
    const QString firsts = project("First's");
    const QString seconds = project("Second's");
    const QString thirds = project("Third's");
    first.projectDocument().openProject(old, AppLanguage::english);
    first.projectDocument().openProject(reel, AppLanguage::english);
    ASSERT_EQ(storedRecentProjects(h), (QStringList{reel, old}));

    const QString folder = QFileInfo(h.defaults.filePath()).absolutePath();
    // The lock goes by the folder of the settings file. A wait of zero means a single attempt, so
    // the test fails at once if the folder is held, rather than blocking.
    auto third = FileLock::waitForFolder(folder, std::chrono::milliseconds(0));
    ASSERT_TRUE(third.has_value());
    // Both calls return while the lock is still held by this same thread, so opening a project
    // cannot wait for the settings to become writable. The change to the list is left pending
    // until the release below.
    first.projectDocument().openProject(firsts, AppLanguage::english);
    second.projectDocument().openProject(seconds, AppLanguage::english);
    {
        // The third instance's version of the file, renamed over it as its write ends.
        const QString version = h.dir.filePath(QStringLiteral("third/defaults.plist"));
        // The new version is prepared in a folder of its own, because a write next to the settings
        // file would run into the lock that this test is holding.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(version).absolutePath()));
        ASSERT_TRUE(QFile::copy(h.defaults.filePath(), version));
        UserDefaults written(version);
        // The list written here adds Third's and leaves out Old, which is still in the lists the
        // other two instances read earlier.
        ASSERT_TRUE(RecentProjects(QStringList{thirds, reel}).store(written));
        // The rename replaces the settings in one step and must come before the release. The
        // waiting instances then find this version when their turn comes; renamed later, it could
        // wipe out what they had just written.
        ASSERT_EQ(::rename(QFile::encodeName(version).constData(),
                           QFile::encodeName(h.defaults.filePath()).constData()),
                  0);
    }
    third->release();

    QStringList stored;
    // Waiting runs the event loop, which the pending writes need in order to happen at all. The
    // last list read is kept for the failure message and for the comparison below.
    const bool bothWritten = waitUntil([&] {
        stored = storedRecentProjects(h);
        return stored.contains(firsts) && stored.contains(seconds);
    });
    EXPECT_TRUE(bothWritten) << stored.join(u' ').toStdString();
    stored.sort();
    // Old is missing on purpose. Either instance writing the list from memory would bring Old back
    // or lose Third's; adding just its own project to the file's current list gives these four.
    // Both sides are sorted, since it is not fixed which of the two writes first.
    QStringList expected{firsts, seconds, thirds, reel};
    expected.sort();
    EXPECT_EQ(stored, expected) << "the third instance's changes were undone";
    // Each instance's menu lists what its write took in from the file, the third's project too.
    for (AppModel* model : {&first, &second}) {
        // Only the third instance's project is asked for. Whichever instance wrote first did so
        // before the other's project was in the file, so its menu need not list that one.
        EXPECT_TRUE(model->projectDocument().recentProjects().urls.contains(thirds))
            << model->projectDocument().recentProjects().urls.join(u' ').toStdString();
    }
}

// Two running programs on one settings file open projects of their own while a third instance
// (this test) holds the file, and quit once it lets go: every project either opened stays on the
// list, whichever wrote first.
TEST(ProjectDocumentServiceTest, EveryProjectTwoRunningProgramsOpenStaysOnTheRecentList) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Orsan/defaults.plist"));
    const QString folder = QFileInfo(settings).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList all;
    std::vector<std::unique_ptr<QProcess>> instances;
    for (const char* name : {"B", "C"}) {
        QStringList own;
        // Two projects for each program make four in all, well within the ten the list keeps, so a
        // missing entry means a lost write and not an old one dropped.
        for (int i = 0; i < 2; ++i) {
            own << dir.filePath(QStringLiteral("%1 %2.orsan").arg(QLatin1String(name)).arg(i));
            (void)writeProject(own.back(), ProjectSession{});
            all << canonical(own.back());
        }
        const QString work = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(work));
        auto instance = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the programs run on a machine without a display. The rest of
        // the environment is passed on as it is.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        instance->setProcessEnvironment(environment);
        instance->start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/recent_projects_instance"),
                        QStringList{settings, work} + own);
        instances.push_back(std::move(instance));
    }
    // Reads one line of standard output and compares it without its line ending. The loop is
    // needed because a single read may bring only part of a line. A different line counts as
    // failure, as does a program that ends or stays silent for a minute; the limit applies to each
    // wait, not to the whole.
    const auto awaitLine = [](QProcess& instance, const QByteArray& line) {
        while (!instance.canReadLine()) {
            if (!instance.waitForReadyRead(60'000)) {
                return false;
            }
        }
        return instance.readLine().trimmed() == line;
    };
    // Both programs must report ready before the lock is taken, so that it is their opening of
    // projects, and not their start, that meets the held settings.
    for (auto& instance : instances) {
        ASSERT_TRUE(awaitLine(*instance, "ready"))
            << instance->readAllStandardError().toStdString();
    }
    auto third = FileLock::waitForFolder(folder, std::chrono::milliseconds(0));
    ASSERT_TRUE(third.has_value());
    for (auto& instance : instances) {
        instance->write("open\n");
    }
    // The answer arrives while the lock is still held: each program has opened its projects but
    // cannot yet have written them to the list.
    for (auto& instance : instances) {
        ASSERT_TRUE(awaitLine(*instance, "opened"))
            << instance->readAllStandardError().toStdString();
    }
    // The release has to come before the programs are told to quit. What they still have to write
    // may then be written on their way out, and the test checks that quitting does not discard it.
    third->release();
    for (auto& instance : instances) {
        instance->write("quit\n");
        ASSERT_TRUE(instance->waitForFinished(60'000));
        EXPECT_EQ(instance->exitCode(), 0) << instance->readAllStandardError().toStdString();
    }

    QStringList stored;
    for (const UserDefaults::Value& value : UserDefaults(settings)
                                                .arrayValue(QStringLiteral("RecentProjects"))
                                                .value_or(UserDefaults::Array{})) {
        stored << std::get<QString>(value);
    }
    // Either program may write first, so the order of the entries is not fixed and only the set is
    // compared. Sorting keeps duplicates, so a project listed twice would fail too.
    stored.sort();
    all.sort();
    EXPECT_EQ(stored, all);
}

TEST(ProjectDocumentServiceTest, TheQuestionsThreeAnswersDecideWhetherAChangedProjectIsReplaced) {
    struct Case {
        UnsavedChangesAnswer answer;
        bool replaced;
        bool saved;
    };
    // Save and discard both let the new project in and differ only in the file left behind; cancel
    // changes neither. A save that is chosen but fails is a different outcome, with a test of its
    // own below.
    const Case cases[] = {
        {UnsavedChangesAnswer::save, true, true},
        {UnsavedChangesAnswer::discard, true, false},
        {UnsavedChangesAnswer::cancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        Harness h;
        AppModel& model = h.make();
        const QString file = openChangedReel(h, model);
        ASSERT_TRUE(model.projectDocument().document()->hasUnsavedChanges);

        h.panels.unsavedChangesAnswers = {c.answer};
        model.projectDocument().newProject(AppLanguage::russian);

        // The reel was opened in English and New was called in Russian: the question follows the
        // language of the call that raised it.
        EXPECT_EQ(h.panels.unsavedChangesQuestions, std::vector<AppLanguage>{AppLanguage::russian});
        ASSERT_TRUE(model.projectDocument().document());
        if (c.replaced) {
            EXPECT_EQ(model.projectDocument().document()->url, std::nullopt);
            EXPECT_EQ(model.projectDocument().windowTitle(AppLanguage::russian),
                      QStringLiteral("Без имени"));
        } else {
            EXPECT_EQ(model.projectDocument().document()->url, file);
            EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
            EXPECT_EQ(model.projectDocument().windowTitle(AppLanguage::russian),
                      QStringLiteral("Reel"));
        }
        // The file itself tells the answers apart. It holds oneMinute only if the change was
        // saved; after discard or cancel it still holds the oneHour it was written with.
        EXPECT_EQ(readProject(file).session.navigatorSnap,
                  c.saved ? PictureNavigatorSnap::oneMinute : PictureNavigatorSnap::oneHour);
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project saved")),
                  c.saved ? QStringList{QStringLiteral("project saved name=Reel slots=1")}
                          : QStringList{});
        EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    }
}

TEST(ProjectDocumentServiceTest,
     SaveForANeverSavedProjectAsksForAFileAndCancellingThatCancelsTheOpen) {
    Harness h;
    AppModel& model = h.make();
    model.projectDocument().newProject(AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);

    // Two answers are needed for one call. Save is chosen in the question, the project has no file
    // yet, and so the save panel follows; cancelling that panel must stop the open as well, or the
    // work would be lost.
    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::save};
    h.panels.saveAnswers = {std::nullopt};
    model.projectDocument().chooseProject(AppLanguage::english);
    // Only the save panel was shown, and cancelled: no open panel follows.
    ASSERT_EQ(h.panels.projectFilePanels.size(), 1u);
    EXPECT_EQ(h.panels.projectFilePanels[0].title, QStringLiteral("Save Project"));
    EXPECT_EQ(h.panels.projectFilePanels[0].nameFieldValue, QStringLiteral("Untitled"));
    // The scripted panel returns false when no open panel is waiting for a choice, which confirms
    // that the open was abandoned and not merely delayed.
    EXPECT_FALSE(h.panels.chooseInProjectOpenPanel(h.dir.filePath(QStringLiteral("x.orsan"))));
    EXPECT_EQ(model.projectDocument().document()->url, std::nullopt);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);

    const QString file = h.dir.filePath(QStringLiteral("First.orsan"));
    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::save};
    h.panels.saveAnswers = {file};
    model.projectDocument().chooseProject(AppLanguage::english);
    // The count runs over the whole test: the cancelled save panel, the second save panel and then
    // the open panel. That last one has not been answered, so the project just saved is still the
    // open one.
    ASSERT_EQ(h.panels.projectFilePanels.size(), 3u);
    EXPECT_EQ(h.panels.projectFilePanels[2].title, QStringLiteral("Open Project"));
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
    EXPECT_EQ(model.projectDocument().recentProjects().urls, QStringList{canonical(file)});
}

TEST(ProjectDocumentServiceTest, AFailedSaveAnsweredSaveKeepsTheChangedProjectOpenWithTheError) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, const QString& other)> replace;
    };
    const Case cases[] = {
        {"new",
         [](AppModel& m, const QString&) { m.projectDocument().newProject(AppLanguage::english); }},
        {"open", [](AppModel& m,
                    const QString&) { m.projectDocument().chooseProject(AppLanguage::english); }},
        {"recent",
         [](AppModel& m, const QString& other) {
             // True although the project is not replaced in this test. The result says that the
             // file was there to open; false, as a later test shows, means that it has vanished
             // and the open panel was shown instead.
             EXPECT_TRUE(m.projectDocument().openRecentProject(other, AppLanguage::english));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AppModel& model = h.make();
        ASSERT_TRUE(QDir(h.dir.path()).mkdir(QStringLiteral("gone")));
        const QString file = h.dir.filePath(QStringLiteral("gone/Reel.orsan"));
        const QString other = h.dir.filePath(QStringLiteral("Other.orsan"));
        (void)writeProject(file, distinctSession());
        (void)writeProject(other, ProjectSession{});
        model.projectDocument().openProject(file, AppLanguage::english);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        // The project's folder goes away (an unmounted drive), so the save cannot be written.
        ASSERT_TRUE(QDir(h.dir.filePath(QStringLiteral("gone"))).removeRecursively());

        h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::save};
        c.replace(model, other);

        EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 1u);
        // A project that has a file does not fall back to the save panel when writing fails, and
        // the open panel must not appear either, since the changes have not been stored anywhere
        // the user chose.
        EXPECT_TRUE(h.panels.projectFilePanels.empty());
        ASSERT_TRUE(model.projectDocument().document());
        EXPECT_EQ(model.projectDocument().document()->url, file);
        EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
        ASSERT_TRUE(model.mainWindow().errorMessage());
        EXPECT_FALSE(model.mainWindow().errorMessage()->isEmpty());
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project save failed")),
                  QStringList{QStringLiteral("project save failed error=") +
                              *model.mainWindow().errorMessage()});
        EXPECT_TRUE(h.logLinesStartingWith(QStringLiteral("project created")).isEmpty());
        // The one line is from opening the reel during the setup. A second would mean that the
        // replacement went ahead in spite of the failed save.
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project opened")).size(), 1);
    }
}

// A project file the user made read-only is not replaced by Save: the alert says so, as for any
// failed save, and the work stays open and unsaved.
TEST(ProjectDocumentServiceTest, SaveOverAReadOnlyProjectFileIsRefusedAndTheWorkStaysUnsaved) {
    Harness h;
    AppModel& model = h.make();
    const QString file = openChangedReel(h, model);
    ASSERT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    // Replacing a file by rename needs write permission on its folder, not on the file, so the
    // file system alone would not stop such a save. The refusal has to come from a check of the
    // file's own permissions.
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray original = readFile(file);

    EXPECT_TRUE(model.projectDocument().saveDocument());

    ASSERT_TRUE(model.mainWindow().errorMessage());
    EXPECT_EQ(*model.mainWindow().errorMessage(), file + QStringLiteral(" is read-only"));
    EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project save failed")),
              QStringList{QStringLiteral("project save failed error=") + file +
                          QStringLiteral(" is read-only")});
    EXPECT_EQ(readFile(file), original);
    // None of the write permissions may have come back: a refused save must not leave the file
    // writable, even with its content untouched.
    EXPECT_EQ(QFileInfo(file).permissions() &
                  (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(model.projectDocument().document());
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
}

TEST(ProjectDocumentServiceTest, SaveAsListsTheFileAsRecentOnlyOnceItIsWrittenAndKeepsTheIdentity) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject reel = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    // The document is published changed once, not at every change.
    QSignalSpy documentChanges(&model.projectDocument(), &ProjectDocumentService::documentChanged);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    // The spy is attached after the file is opened, so opening is not counted. Of the three
    // changes only the first turns a saved document into an unsaved one; the next two find it
    // already marked and publish nothing.
    EXPECT_EQ(documentChanges.count(), 1);

    const QString unwritable = h.dir.filePath(QStringLiteral("missing folder/Copy.orsan"));
    h.panels.saveAnswers = {unwritable};
    EXPECT_FALSE(model.projectDocument().saveWithPanel(AppLanguage::english));
    EXPECT_EQ(h.panels.projectFilePanels.back().nameFieldValue, QStringLiteral("Reel"));
    EXPECT_TRUE(model.mainWindow().errorMessage());
    EXPECT_EQ(model.projectDocument().recentProjects().urls, QStringList{canonical(file)});
    EXPECT_EQ(storedRecentProjects(h), QStringList{canonical(file)});
    // After the failed Save As the document still belongs to its old file and is still marked
    // changed, so a later Save goes to a file that exists and the edit is not taken for stored.
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);

    const QString copy = h.dir.filePath(QStringLiteral("Copy.orsan"));
    h.panels.saveAnswers = {copy};
    EXPECT_TRUE(model.projectDocument().saveWithPanel(AppLanguage::english));
    EXPECT_EQ(model.projectDocument().recentProjects().urls,
              (QStringList{canonical(copy), canonical(file)}));
    EXPECT_EQ(model.projectDocument().document()->url, copy);
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.projectDocument().windowTitle(AppLanguage::english), QStringLiteral("Copy"));
    // Identity, name and creation stay with the project whatever the file is called.
    const OrsanProject saved = readProject(copy);
    EXPECT_EQ(saved.projectID, reel.projectID);
    EXPECT_EQ(saved.projectName, QStringLiteral("Reel"));
    // Compared in whole seconds, so a fraction of a second that the file does not keep makes no
    // difference.
    EXPECT_EQ(saved.createdAt.toSecsSinceEpoch(), reel.createdAt.toSecsSinceEpoch());
    EXPECT_EQ(saved.session.navigatorSnap, PictureNavigatorSnap::oneMinute);
    // The old file is as it was.
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneHour);
}

TEST(ProjectDocumentServiceTest, ARecentProjectAsksFirstAndAVanishedOneLeadsToTheOpenPanel) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const QString other = h.dir.filePath(QStringLiteral("Other.orsan"));
    (void)writeProject(file, distinctSession());
    (void)writeProject(other, ProjectSession{});
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);

    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::cancel};
    // Cancelling still returns true: the file exists and the request was dealt with, so the caller
    // has nothing more to do. The url below shows that nothing was opened.
    EXPECT_TRUE(model.projectDocument().openRecentProject(other, AppLanguage::english));
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 1u);
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);

    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::discard};
    EXPECT_TRUE(model.projectDocument().openRecentProject(other, AppLanguage::english));
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 2u);
    EXPECT_EQ(model.projectDocument().document()->url, other);
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());

    // An unchanged project is replaced without a question.
    EXPECT_TRUE(model.projectDocument().openRecentProject(file, AppLanguage::english));
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 2u);
    EXPECT_EQ(model.projectDocument().document()->url, file);

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::discard};
    // The question comes before the discovery that the file is gone, which is why the count rises
    // to three. Discard only permits the replacement: the reel stays open behind the open panel
    // until another project is chosen.
    EXPECT_FALSE(model.projectDocument().openRecentProject(
        h.dir.filePath(QStringLiteral("Gone.orsan")), AppLanguage::english));
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 3u);
    ASSERT_EQ(h.panels.projectFilePanels.size(), 1u);
    EXPECT_EQ(h.panels.projectFilePanels[0].title, QStringLiteral("Open Project"));
    EXPECT_EQ(model.projectDocument().document()->url, file);
}

TEST(ProjectDocumentServiceTest, AFileThatCannotBeOpenedIsRefusedInTheLanguageAndTheOpenWorkStays) {
    struct Case {
        const char* name;
        AppLanguage language;
        // Makes the file at the path; none leaves it missing.
        std::function<void(const QString& path)> make;
        QString message;
        // %1: the file's path.
        QString logLine;
    };
    // A valid project with only its format number raised to 2, one above the 1 this program
    // writes. The refusal can therefore rest on nothing but the number.
    const auto newer = [](const QString& path) {
        (void)writeProject(path, ProjectSession{});
        editFile(path, [](nlohmann::json& json) { json["formatVersion"] = 2; });
    };
    // The log separates two kinds of failure. A file that was read but not accepted is refused
    // with a reason, while one that could not be read has failed with a system error or a note
    // that it is no regular file.
    const Case cases[] = {
        {"newer, English", AppLanguage::english, newer,
         QStringLiteral("Project was created by a newer version of Orsan"),
         QStringLiteral(
             "project open refused path=%1 reason=createdByNewerVersion(formatVersion: 2)")},
        {"newer, Russian", AppLanguage::russian, newer,
         QStringLiteral("Проект создан более новой версией Orsan"),
         QStringLiteral(
             "project open refused path=%1 reason=createdByNewerVersion(formatVersion: 2)")},
        {"not JSON", AppLanguage::russian, [](const QString& path) { writeFile(path, "{ torn"); },
         QStringLiteral("Это не файл проекта Orsan."),
         QStringLiteral("project open refused path=%1 reason=notJSON")},
        {"missing", AppLanguage::english, nullptr,
         QStringLiteral("The file “Next.orsan” couldn’t be opened."),
         QStringLiteral("project open failed path=%1 error=No such file or directory")},
        {"a folder", AppLanguage::english, [](const QString& path) { QDir().mkdir(path); },
         QStringLiteral("The file “Next.orsan” couldn’t be opened."),
         QStringLiteral("project open failed path=%1 error=not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AppModel& model = h.make();
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        model.projectDocument().openProject(file, c.language);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        // Copies, not references: they hold the state before the attempt, and the later comparison
        // would otherwise set the live document and timeline against themselves.
        const ProjectDocument open = *model.projectDocument().document();
        const VideoTimeline timeline = model.timelineEditor().timeline();
        h.clearLog();

        const QString next = h.dir.filePath(QStringLiteral("Next.orsan"));
        if (c.make) {
            c.make(next);
        }
        model.projectDocument().openProject(next, c.language);

        EXPECT_EQ(model.mainWindow().errorMessage(), c.message);
        // The prefix matches opened, refused and failed alike, so this also shows that no success
        // was logged. It is why the log is cleared after the reel is opened, whose own line would
        // match as well.
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project open")),
                  QStringList{c.logLine.arg(next)});
        EXPECT_EQ(model.projectDocument().document(), open);
        EXPECT_EQ(model.timelineEditor().timeline(), timeline);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
        EXPECT_EQ(model.settings().pictureAdjustments(), distinctSession().picture);
        EXPECT_EQ(model.projectDocument().windowTitle(c.language), QStringLiteral("Reel"));
        EXPECT_EQ(model.projectDocument().recentProjects().urls, QStringList{canonical(file)});
    }
}

TEST(ProjectDocumentServiceTest, ASaveWritesTheAdoptedOverlayAndWaveformSettingsBackUnchanged) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, distinctSession());
    // Read back from disk instead of taken from the value that was written, so that both sides of
    // the comparison have been through the file and any rounding on the way affects them equally.
    const OrsanProject before = readProject(file);
    model.projectDocument().openProject(file, AppLanguage::english);

    // Nothing has been changed since opening, yet Save still writes the file; the log line checked
    // below is the evidence. Without a real write, the comparisons would only read the old file
    // twice.
    EXPECT_TRUE(model.projectDocument().saveDocument());
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    const OrsanProject after = readProject(file);
    EXPECT_EQ(after.session.overlay, before.session.overlay);
    EXPECT_EQ(after.session.waveform, before.session.waveform);
    EXPECT_EQ(after.session.picture, before.session.picture);
    EXPECT_EQ(after.session.audio, before.session.audio);
    EXPECT_EQ(after.session.navigatorSnap, before.session.navigatorSnap);
    EXPECT_EQ(after.projectID, before.projectID);
    EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("project saved")),
              QStringList{QStringLiteral("project saved name=Reel slots=1")});
    // Adopting a project leaves the unnamed work's settings alone.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("OverlayTextWatermark")));
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("PictureNavigatorSnap")));
}

TEST(ProjectDocumentServiceTest, AdoptingAProjectReadsItsMoviesAgainWithoutMarkingItChanged) {
    const QString movie = TestMovies::path(TestMovies::Kind::nineFrames);
    Harness h;
    AppModel& model = h.make();
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(movie);
    ASSERT_TRUE(bookmark);
    // The helper's version is given a bookmark, name and path of a real movie, because reading the
    // movie again has to find an actual file.
    PictureVersion version = TimelineTestSupport::version(QStringLiteral("nine"));
    version.bookmark = bookmark->data;
    version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
    version.displayName = QFileInfo(movie).fileName();
    version.lastKnownPath = movie;
    ProjectSession session;
    session.timeline = TimelineTestSupport::timeline(
        {TimelineTestSupport::slot("01:00:00:00", {version})}, FrameRate::fps25());
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, session);

    model.projectDocument().openProject(file, AppLanguage::english);
    // Project files keep no picture information: it comes from the movie itself.
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    const MediaInfo& info = *model.timelineEditor().mediaInfo();
    EXPECT_EQ(info.frameRate, FrameRate::fps25());
    // Nine frames at 25 per second last 9/25 of a second, or 0.36 s, written as the exact fraction
    // so that no rounding enters the comparison.
    EXPECT_EQ(info.duration, MediaTime(9, 25));
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 64);
    EXPECT_EQ(model.timelineEditor().timeline().items[0].versions[0].mediaInfo, info);
    EXPECT_FALSE(model.movieIntake().isInspectingMedia());
    EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("media inspection file=")).size(), 1);
    // Reading the movie fills in the version's picture information, which alters the timeline
    // after the project was opened. That is not the user's edit, so it must neither mark the
    // document nor give the autosave something to recover.
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_FALSE(model.projectDocument().autosave().hasChangesToRecover);
}
