// A project file the program refuses to read is never replaced unseen, and what opens in its
// place is the work of the same project. Real processes (project_instance) open, copy, save and
// quit as the user they are (setpriv); the refused file is a colleague's in a folder the group
// shares. The oracle, after any answer and any save: every byte the user or a colleague wrote is
// in a file the program offers or names, the file keeps the project it states, and a project of a
// newer version is replaced only where the user chose its file.
#include "Model/AppModel.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/MainWindowService.h"
#include "Model/ProjectInstanceProcess.h"
#include "Platform/AtomicFile.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "support/PowerCutTears.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A namespace of its own: the folder's tests compile as one unit, beside other files' helpers.
namespace RefusedFileTest {

using namespace AppModelProjectFiles;

constexpr uid_t colleague = 61101;
constexpr uid_t member = 61102;
constexpr gid_t shared = 61600;

// The user's edits: the first one the autosave copies, the second one reaches only a save.
constexpr double copiedBrightness = 0.41;
constexpr double savedContrast = 1.37;
// The colleague's own work in the file the program refuses.
constexpr double colleaguesBrightness = 0.27;

void ownAs(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::chown(encoded.constData(), uid, gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(encoded.constData(), mode), 0) << path.toStdString();
}

bool asSuperuser() {
    return ::geteuid() == 0;
}

// A shared project folder (a colleague's 0664 project in a 2775 folder the group shares, where the
// tests may switch users; else the test's own user's), its recovery folder and the launches.
class Scene {
public:
    Scene() {
        folder = m_dir.filePath(QStringLiteral("Reel 1"));
        QDir().mkpath(folder);
        file = QDir(folder).filePath(QStringLiteral("Reel.orsan"));
        recovery = m_dir.filePath(QStringLiteral("Recovery"));
        QDir().mkpath(recovery);
        if (asSuperuser()) {
            user = ProjectInstanceProcess::User{member, member, {shared}};
            ownAs(m_dir.path(), 0, 0, 0755);
            ownAs(folder, colleague, shared, 02775);
            ownAs(recovery, member, member, 0700);
        }
    }

    // Puts a project file at path as the colleague leaves it.
    void place(const QString& path, const QByteArray& bytes) const {
        writeFile(path, bytes);
        if (user) {
            ownAs(path, colleague, shared, 0664);
        }
    }

    ProjectInstanceProcess::Options options(const QString& killedAtMoment = {}) const {
        ProjectInstanceProcess::Options options;
        options.user = user;
        if (!killedAtMoment.isEmpty()) {
            options.environment.emplace_back(QStringLiteral("ORSAN_TEST_KILL_AT_SAVE_MOMENT"),
                                             killedAtMoment);
        }
        return options;
    }

    // A launch of the program as the user, with a folder of its own for its settings and log.
    std::unique_ptr<ProjectInstanceProcess> launch(const QString& name,
                                                   const QString& killedAtMoment = {}) const {
        const QString own = m_dir.filePath(name);
        QDir().mkpath(own);
        if (user) {
            ownAs(own, user->uid, user->gid, 0700);
        }
        return std::make_unique<ProjectInstanceProcess>(own, recovery, options(killedAtMoment));
    }

    QString folder;
    QString file;
    QString recovery;
    std::optional<ProjectInstanceProcess::User> user;

private:
    QTemporaryDir m_dir;
};

// The parts of the state line project_instance answers.
struct State {
    double brightness = 0;
    double contrast = 0;
    bool document = false;
    bool unsaved = false;
    QString offered;
    bool panel = false;
};

State parse(const QString& line) {
    static const QRegularExpression pattern(
        QStringLiteral("^brightness (\\S+) contrast (\\S+) document (\\d) unsaved (\\d) offered "
                       "(.+?)( panel (\\d))?$"));
    const auto match = pattern.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    State state;
    state.brightness = match.captured(1).toDouble();
    state.contrast = match.captured(2).toDouble();
    state.document = match.captured(3) == QStringLiteral("1");
    state.unsaved = match.captured(4) == QStringLiteral("1");
    state.offered = match.captured(5);
    state.panel = match.captured(7) == QStringLiteral("1");
    return state;
}

// The open project's identity and file, as project_instance tells them.
struct OpenDocument {
    QString id;
    QString url;
};

std::optional<OpenDocument> openDocument(ProjectInstanceProcess& instance) {
    static const QRegularExpression pattern(QStringLiteral("^id (\\S+) url (.+)$"));
    const auto match = pattern.match(instance.ask(QStringLiteral("document")));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return OpenDocument{match.captured(1), match.captured(2)};
}

// Every file a message names (“…”), as a path: a bare name lies in folder.
QStringList namedFiles(const QStringList& messages, const QString& folder) {
    static const QRegularExpression quoted(QStringLiteral("“([^”]+)”"));
    QStringList files;
    for (const QString& message : messages) {
        for (auto it = quoted.globalMatch(message); it.hasNext();) {
            const QString name = it.next().captured(1);
            files << (QFileInfo(name).isAbsolute() ? name : QDir(folder).filePath(name));
        }
    }
    return files;
}

// The identity a project file states, when it reads.
std::optional<QString> identityOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const auto project = OrsanProject::decode(file.readAll(), path);
    if (!project) {
        return std::nullopt;
    }
    return project->projectID.toString(QUuid::WithoutBraces).toUpper();
}

// What a later launch of the user's reaches of the work: it starts (a project never saved is
// offered), opens the project file, and answers every offer with Recover and saves, as long as
// offers come. brightness and contrast are the values looked for; true for each one seen in an
// open project.
struct Reached {
    bool brightness = false;
    bool contrastWithIt = false;
    // Every open project's identity on the way.
    QStringList identities;
};

Reached laterLaunch(const Scene& scene, const QString& name, double brightness, double contrast) {
    Reached reached;
    auto later = scene.launch(name);
    const auto see = [&](const QString& line) {
        const State state = parse(line);
        if (!state.document) {
            return state;
        }
        if (state.brightness == brightness) {
            reached.brightness = true;
            reached.contrastWithIt = reached.contrastWithIt || state.contrast == contrast;
        }
        if (const auto open = openDocument(*later)) {
            reached.identities << open->id;
        }
        return state;
    };
    State state = parse(later->ask(QStringLiteral("start")));
    if (state.offered != QStringLiteral("none")) {
        (void)see(later->ask(QStringLiteral("recover")));
    }
    state = see(later->ask(QStringLiteral("open ") + scene.file));
    for (int round = 0; round < 6 && state.document; ++round) {
        if (state.offered != QStringLiteral("none")) {
            (void)see(later->ask(QStringLiteral("recover")));
            (void)later->ask(QStringLiteral("save"));
        }
        state = see(later->ask(QStringLiteral("tick")));
    }
    return reached;
}

// ---------------------------------------------------------------- why the file is refused

enum class Cause {
    // What a power cut leaves of a save of the program's own, written in place.
    torn,
    empty,
    // The first half of the colleague's project, as a copy cut short leaves it.
    half,
    // The colleague's project written by a newer version of the program.
    newerFormat,
    // The colleague's JSON without the session the reader needs.
    keyMissing,
    noFormatVersion,
    // An image someone saved under the project's name.
    anotherProgramsFile,
};

const Cause causes[] = {Cause::torn,
                        Cause::empty,
                        Cause::half,
                        Cause::newerFormat,
                        Cause::keyMissing,
                        Cause::noFormatVersion,
                        Cause::anotherProgramsFile};

const char* causeName(Cause cause) {
    switch (cause) {
    case Cause::torn:
        return "torn";
    case Cause::empty:
        return "empty";
    case Cause::half:
        return "half";
    case Cause::newerFormat:
        return "newer format";
    case Cause::keyMissing:
        return "key missing";
    case Cause::noFormatVersion:
        return "no formatVersion";
    case Cause::anotherProgramsFile:
        return "another program's file";
    }
    return "";
}

// Whether a file refused for the cause still says which project it is.
bool statesItsProject(Cause cause) {
    return cause != Cause::empty && cause != Cause::anotherProgramsFile;
}

// The colleague's own version of the project at path: their work in it, as JSON.
nlohmann::json colleaguesVersion(const QString& path) {
    nlohmann::json json = nlohmann::json::parse(readFile(path).toStdString());
    json["session"]["picture"]["brightness"] = colleaguesBrightness;
    return json;
}

QByteArray pngImage() {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

// The bytes the cause leaves in the project file (torn excepted: a save makes it).
QByteArray refusedBytes(Cause cause, const QString& path) {
    nlohmann::json json = colleaguesVersion(path);
    switch (cause) {
    case Cause::torn:
        return {};
    case Cause::empty:
        return {};
    case Cause::half: {
        const QByteArray whole = QByteArray::fromStdString(json.dump(2));
        return whole.left(whole.size() / 2);
    }
    case Cause::newerFormat:
        json["formatVersion"] = 2;
        json["colourPipeline"] = "scene-referred";
        return QByteArray::fromStdString(json.dump(2));
    case Cause::keyMissing:
        json.erase("session");
        json["notes"] = "the session is kept in another file";
        return QByteArray::fromStdString(json.dump(2));
    case Cause::noFormatVersion:
        json.erase("formatVersion");
        return QByteArray::fromStdString(json.dump(2));
    case Cause::anotherProgramsFile:
        return pngImage();
    }
    return {};
}

// How the user's earlier work came to be in a recovery copy.
enum class Copy { none, leftByACrash, leftAtQuit };

const char* copyName(Copy copy) {
    switch (copy) {
    case Copy::none:
        return "no copy";
    case Copy::leftByACrash:
        return "copy left by a crash";
    case Copy::leftAtQuit:
        return "copy left at quit";
    }
    return "";
}

// What the user does with the project that opened: the File menu's Save, where the save panel
// is shown cancelling it, or choosing the refused file in it; or nothing, quitting with the work
// unsaved.
enum class Answer { save, saveChoosingTheRefusedFile, quitWithoutSaving };

const char* answerName(Answer answer) {
    switch (answer) {
    case Answer::save:
        return "Save";
    case Answer::saveChoosingTheRefusedFile:
        return "Save, the file chosen";
    case Answer::quitWithoutSaving:
        return "quit unsaved";
    }
    return "";
}

struct Row {
    Cause cause;
    Copy copy;
    Answer answer;
};

// Every cause with every way to a copy and every answer; a torn file is left by a save, which
// ends the program, so its copy is always left by a crash.
std::vector<Row> rows(Cause cause) {
    std::vector<Row> table;
    for (const Copy copy : {Copy::none, Copy::leftByACrash, Copy::leftAtQuit}) {
        if (cause == Cause::torn && copy == Copy::leftAtQuit) {
            continue;
        }
        for (const Answer answer :
             {Answer::save, Answer::saveChoosingTheRefusedFile, Answer::quitWithoutSaving}) {
            table.push_back({cause, copy, answer});
        }
    }
    return table;
}

// What became of the bytes and the work in one row.
struct Outcome {
    // Bytes the user or the colleague wrote that are in no file the program offers or names.
    bool lost = false;
    // The file, readable again, holds another project than the one it stated.
    bool changedHands = false;
    // A project of a newer version replaced without the user choosing its file.
    bool newerReplacedUnchosen = false;
};

Outcome runRow(const Row& row) {
    Outcome outcome;
    const Scene scene;
    ProjectSession session = distinctSession();
    session.picture = PictureAdjustments{0.0, 1.0, 1.0};
    const OrsanProject project = writeProject(scene.file, session);
    const QString identity = project.projectID.toString(QUuid::WithoutBraces).toUpper();
    scene.place(scene.file, readFile(scene.file));
    const bool userWorkCopied = row.copy != Copy::none;

    // The user's earlier session on the project.
    if (row.cause == Cause::torn) {
        // Laid out wider than the program writes it, so that its save is shorter: no mix of the
        // two reads as JSON.
        scene.place(scene.file,
                    QByteArray::fromStdString(
                        nlohmann::json::parse(readFile(scene.file).toStdString()).dump(8)));
        auto saver = scene.launch(QStringLiteral("Saver"), QStringLiteral("temporaryOnDisk"));
        EXPECT_TRUE(parse(saver->ask(QStringLiteral("open ") + scene.file)).document);
        if (userWorkCopied) {
            (void)saver->ask(QStringLiteral("brightness %1").arg(copiedBrightness));
            EXPECT_TRUE(saver->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
        }
        (void)saver->ask(QStringLiteral("contrast %1").arg(savedContrast));
        EXPECT_EQ(saver->ask(QStringLiteral("save")), QStringLiteral("ended"));
    } else if (userWorkCopied) {
        auto first = scene.launch(QStringLiteral("First"));
        EXPECT_TRUE(parse(first->ask(QStringLiteral("open ") + scene.file)).document);
        (void)first->ask(QStringLiteral("brightness %1").arg(copiedBrightness));
        EXPECT_TRUE(first->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
        if (row.copy == Copy::leftAtQuit) {
            first->quit();
        }
    }

    // What makes the file one the program refuses.
    QByteArray refused;
    if (row.cause == Cause::torn) {
        const QByteArray old = readFile(scene.file);
        const QByteArray saved = readFile(OrsanProjectFile::stagingPath(scene.file));
        refused = PowerCutTears::torn(old, saved, PowerCutTears::tears[0]);
    } else {
        refused = refusedBytes(row.cause, scene.file);
    }
    PowerCutTears::writeInPlace(scene.file, refused);
    EXPECT_FALSE(OrsanProject::decode(refused, scene.file).has_value());

    // The user opens it, reads what the program says, answers and quits.
    QStringList messages;
    // The user chose the refused file in the save panel: it may then hold what they saved.
    bool chosenInThePanel = false;
    {
        auto second = scene.launch(QStringLiteral("Second"));
        (void)second->ask(QStringLiteral("open ") + scene.file);
        messages << second->ask(QStringLiteral("error"));
        if (const auto open = openDocument(*second);
            open && open->id != identity && statesItsProject(row.cause)) {
            ADD_FAILURE() << "opened as " << open->id.toStdString() << ", the file states "
                          << identity.toStdString();
            outcome.changedHands = true;
        }
        if (row.answer != Answer::quitWithoutSaving) {
            const State saved =
                parse(second->ask(QStringLiteral("savemenu ") +
                                  (row.answer == Answer::save ? QStringLiteral("-") : scene.file)));
            chosenInThePanel = saved.panel && row.answer == Answer::saveChoosingTheRefusedFile;
            messages << second->ask(QStringLiteral("error"));
        }
        second->quit();
    }

    // The refused bytes: in the file still, or in a file a message names. A torn save of the
    // program's own may give way to its complete content.
    const QByteArray now = readFile(scene.file);
    bool bytesKept = refused.isEmpty() || row.cause == Cause::torn || now == refused;
    for (const QString& named : namedFiles(messages, scene.folder)) {
        bytesKept = bytesKept || (QFileInfo(named).isFile() && named != scene.file &&
                                  readFile(named) == refused);
    }
    if (const auto nowIdentity = identityOf(scene.file); nowIdentity && *nowIdentity != identity &&
                                                         statesItsProject(row.cause) &&
                                                         !chosenInThePanel) {
        outcome.changedHands = true;
    }
    outcome.newerReplacedUnchosen =
        row.cause == Cause::newerFormat && !chosenInThePanel && now != refused;

    // The user's work: every edit that reached a file is reached again.
    bool workReached = true;
    if (userWorkCopied || row.cause == Cause::torn) {
        const double brightness = userWorkCopied ? copiedBrightness : 0.0;
        const Reached reached =
            laterLaunch(scene, QStringLiteral("Later"), brightness, savedContrast);
        workReached = reached.brightness && (row.cause != Cause::torn || reached.contrastWithIt);
        for (const QString& seen : reached.identities) {
            outcome.changedHands =
                outcome.changedHands ||
                (seen != identity && statesItsProject(row.cause) && !chosenInThePanel);
        }
    }
    outcome.lost = !bytesKept || !workReached;

    std::printf("%-24s %-22s %-22s bytes kept %d work reached %d%s%s%s\n", causeName(row.cause),
                copyName(row.copy), answerName(row.answer), bytesKept, workReached,
                outcome.lost ? "   LOST" : "", outcome.changedHands ? "   CHANGED HANDS" : "",
                outcome.newerReplacedUnchosen ? "   NEWER REPLACED UNCHOSEN" : "");
    for (const QString& message : messages) {
        if (message != QStringLiteral("none")) {
            std::printf("    said: %s\n", message.toUtf8().constData());
        }
    }
    EXPECT_TRUE(bytesKept) << "the refused bytes are in no file the program names";
    EXPECT_TRUE(workReached) << "the user's work is in no file the program offers";
    return outcome;
}

void expectNothingLostOf(Cause cause) {
    int lost = 0;
    int changedHands = 0;
    int newerReplaced = 0;
    const std::vector<Row> table = rows(cause);
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(causeName(row.cause)) + ", " + copyName(row.copy) + ", " +
                     answerName(row.answer));
        const Outcome outcome = runRow(row);
        lost += outcome.lost ? 1 : 0;
        changedHands += outcome.changedHands ? 1 : 0;
        newerReplaced += outcome.newerReplacedUnchosen ? 1 : 0;
        EXPECT_FALSE(outcome.changedHands);
        EXPECT_FALSE(outcome.newerReplacedUnchosen);
    }
    std::printf("%s: of %zu rows %d lost, %d changed hands, %d newer replaced unchosen\n",
                causeName(cause), table.size(), lost, changedHands, newerReplaced);
}

class ProjectDocumentServiceRefusedFileTest : public testing::TestWithParam<Cause> {};

// Another program's save of the project at work: it holds the file as every save that takes
// turns does (flock) from before the user presses Save, does `before`, then, once the Save waits
// for it, `after`, and lets go as it ends.
class SaveAtWork {
public:
    SaveAtWork(const QString& file, const QString& before, const QString& after) {
        m_process.start(QStringLiteral("flock"),
                        {QStringLiteral("-x"), file, QStringLiteral("sh"), QStringLiteral("-c"),
                         before + QStringLiteral("; echo held; read go; ") + after});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30'000)) {
        }
        held = m_process.readLine().trimmed() == "held";
    }
    ~SaveAtWork() { (void)ended(); }
    void goOn() {
        m_process.write("go\n");
        m_process.waitForBytesWritten(30'000);
    }
    // Whether it went on to its end unharmed (once the Save waited, or now).
    bool ended() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30'000) && m_process.exitCode() == 0;
    }

    bool held = false;

private:
    QProcess m_process;
};

// A save judges the file it replaces as the file is once the save holds it: another program's
// save that held it when the user pressed Save and ended while the Save waited is what it
// replaces. A newer version's project put there meanwhile (renamed over the file or written in
// place) is not replaced by Save and is kept beside the file by Save As to it; a save of this
// version half written in place when Save was pressed was whole by then, and nothing is kept of
// it and no alert shown.
void expectASaveJudgesTheFileAsItHoldsIt() {
    using AppModelTestSupport::Harness;
    enum class Landing { beforeTheSave, renamedOver, writtenInPlace, halfThenWholeInPlace };
    const struct Row {
        const char* name;
        Landing landing;
        bool chosenInThePanel;
    } rows[] = {
        {"a newer version's save ended before Save, Save", Landing::beforeTheSave, false},
        {"a newer version's save ended before Save, Save As to it", Landing::beforeTheSave, true},
        {"a newer version's save renamed over it, Save", Landing::renamedOver, false},
        {"a newer version's save written in place, Save", Landing::writtenInPlace, false},
        {"a newer version's save renamed over it, Save As to it", Landing::renamedOver, true},
        {"a newer version's save written in place, Save As to it", Landing::writtenInPlace, true},
        {"a save of this version half written in place, Save", Landing::halfThenWholeInPlace,
         false},
    };
    const QString refusal =
        QStringLiteral("“Reel.orsan” holds a project of a newer version of Orsan: it is left as it "
                       "is, and the work is not saved. Save As… puts the work in another file.");
    const QString kept = QStringLiteral("What “Reel.orsan” held, which Orsan could not read, is "
                                        "kept in “Reel.orsan.newer-version”.");
    int wrong = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        const bool newer = row.landing != Landing::halfThenWholeInPlace;
        // What the other program's save puts in the file: a newer version's project, or this
        // version's project with the colleague's work, its text unlike the file's from the start.
        nlohmann::json colleagues = colleaguesVersion(file);
        colleagues["projectName"] = "The colleague's reel, as the colleague saved it";
        const QByteArray landing = newer ? refusedBytes(Cause::newerFormat, file)
                                         : QByteArray::fromStdString(colleagues.dump(2));
        const QString landingFile = h.dir.filePath(QStringLiteral("landing"));
        writeFile(landingFile, landing);
        AppModel& model = h.make();
        ProjectDocumentService& projects = model.projectDocument();
        projects.openProject(file, AppLanguage::english);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);

        const QString quoted = u'"' + file + u'"';
        const QString from = u'"' + landingFile + u'"';
        QString before = QStringLiteral("true");
        QString after;
        switch (row.landing) {
        case Landing::beforeTheSave:
            before = QStringLiteral("cat %1 > %2").arg(from, quoted);
            after = QStringLiteral("true");
            break;
        case Landing::renamedOver:
            after = QStringLiteral("mv -f %1 %2").arg(from, quoted);
            break;
        case Landing::writtenInPlace:
            after = QStringLiteral("cat %1 > %2").arg(from, quoted);
            break;
        case Landing::halfThenWholeInPlace:
            before = QStringLiteral("dd if=%1 of=%2 bs=%3 count=1 conv=notrunc status=none")
                         .arg(from, quoted)
                         .arg(landing.size() / 2);
            after = QStringLiteral("cat %1 > %2").arg(from, quoted);
            break;
        }
        SaveAtWork other(file, before, after);
        ASSERT_TRUE(other.held);
        bool waited = false;
        AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString&) {
            if (moment == AtomicFile::Moment::awaitingWriter && !waited) {
                waited = true;
                other.goOn();
            }
        });
        bool saved = false;
        if (row.chosenInThePanel) {
            h.panels.saveAnswers.push_back(file);
            saved = projects.saveWithPanel(AppLanguage::english);
        } else {
            saved = projects.save(AppLanguage::english);
        }
        AtomicFile::setMomentObserver({});
        EXPECT_TRUE(other.ended());
        EXPECT_TRUE(waited);

        const QByteArray inTheFile = readFile(file);
        const auto project = OrsanProject::decode(inTheFile, file);
        const bool holdsTheWork =
            project && project->session.navigatorSnap == PictureNavigatorSnap::oneMinute;
        const QString message = model.mainWindow().errorMessage().value_or(QString());
        const QStringList besides =
            QDir(h.dir.path()).entryList({QStringLiteral("Reel.orsan.*")}, QDir::Files);
        bool ok = false;
        if (newer && !row.chosenInThePanel) {
            ok = !saved && inTheFile == landing && projects.document()->hasUnsavedChanges &&
                 message == refusal && besides.isEmpty();
        } else if (newer) {
            ok = saved && holdsTheWork && message == kept &&
                 besides == QStringList{QStringLiteral("Reel.orsan.newer-version")} &&
                 readFile(file + QStringLiteral(".newer-version")) == landing;
        } else {
            ok = saved && holdsTheWork && message.isEmpty() && besides.isEmpty();
        }
        wrong += ok ? 0 : 1;
        std::printf("%-58s %s; the file holds %s; kept beside: %s; said: %s%s\n", row.name,
                    saved ? "saved" : "not saved",
                    holdsTheWork           ? "the user's work"
                    : inTheFile == landing ? "the other save"
                                           : "something else",
                    besides.isEmpty() ? "nothing" : besides.join(u' ').toUtf8().constData(),
                    message.isEmpty() ? "nothing" : message.toUtf8().constData(),
                    ok ? "" : "  WRONG");
        EXPECT_TRUE(ok);
        AppModelMovieFiles::finishBackgroundWork();
    }
    std::printf("of %zu rows, %d wrong\n", std::size(rows), wrong);
}

} // namespace RefusedFileTest

using RefusedFileTest::ProjectDocumentServiceRefusedFileTest;

// For each cause of refusal, with and without a copy of the user's work and for either answer:
// after any answer and any save, every byte the user or a colleague wrote is in a file the
// program offers or names, and the file never takes another project's identity.
TEST_P(ProjectDocumentServiceRefusedFileTest, ARefusedFileIsNeverReplacedUnseen) {
    RefusedFileTest::expectNothingLostOf(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryCause, ProjectDocumentServiceRefusedFileTest,
                         testing::ValuesIn(RefusedFileTest::causes), [](const auto& info) {
                             std::string name = RefusedFileTest::causeName(info.param);
                             std::erase_if(name, [](char c) { return !std::isalnum(c); });
                             return name;
                         });

namespace RefusedFileTest {

// How the project file's path came to hold another project.
enum class Reuse {
    // The old project deleted, a new one saved under its name.
    deletedAndANewOneSaved,
    // The old project replaced by a copy of a template of the same name.
    replacedByATemplate,
    // The old project moved to another folder, a new one saved in its place.
    movedAwayAndANewOneSaved,
};

const char* reuseName(Reuse reuse) {
    switch (reuse) {
    case Reuse::deletedAndANewOneSaved:
        return "deleted, a new one saved";
    case Reuse::replacedByATemplate:
        return "replaced by a template";
    case Reuse::movedAwayAndANewOneSaved:
        return "moved away, a new one saved";
    }
    return "";
}

constexpr double oldProjectsFirstEdit = 0.31;
constexpr double oldProjectsLaterEdit = 0.32;
constexpr double newProjectsEdit = 0.12;

// A path reused by another project: the old one, still open in an instance that keeps copying its
// work for the path, is deleted, replaced or moved away, and a new project takes its name; the new
// one is then cut to half. What opens in its place is the new project's own work (its copy, or
// nothing where it has none), never the old project's; a Save keeps the new project's identity in
// the file, and its own copy is reached afterwards.
void expectTheNewProjectsWorkInPlaceOfAReusedPath() {
    int cases = 0;
    int wrong = 0;
    for (const Reuse reuse : {Reuse::deletedAndANewOneSaved, Reuse::replacedByATemplate,
                              Reuse::movedAwayAndANewOneSaved}) {
        for (const bool newHasACopy : {false, true}) {
            SCOPED_TRACE(std::string(reuseName(reuse)) +
                         (newHasACopy ? ", the new one copied" : ", the new one not copied"));
            const Scene scene;
            (void)writeProject(scene.file, distinctSession(), QStringLiteral("Old"));
            scene.place(scene.file, readFile(scene.file));
            auto old = scene.launch(QStringLiteral("Old"));
            EXPECT_TRUE(parse(old->ask(QStringLiteral("open ") + scene.file)).document);
            (void)old->ask(QStringLiteral("brightness %1").arg(oldProjectsFirstEdit));
            EXPECT_TRUE(old->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));

            ProjectSession session = distinctSession();
            session.picture = PictureAdjustments{0.0, 1.0, 1.0};
            OrsanProject fresh;
            switch (reuse) {
            case Reuse::deletedAndANewOneSaved:
                ASSERT_TRUE(QFile::remove(scene.file));
                fresh = writeProject(scene.file, session, QStringLiteral("New"));
                break;
            case Reuse::replacedByATemplate: {
                const QString templates = QDir(scene.folder).filePath(QStringLiteral("Templates"));
                QDir().mkpath(templates);
                const QString model = QDir(templates).filePath(QStringLiteral("Reel.orsan"));
                fresh = writeProject(model, session, QStringLiteral("Template"));
                ASSERT_TRUE(QFile::remove(scene.file));
                ASSERT_TRUE(QFile::copy(model, scene.file));
                break;
            }
            case Reuse::movedAwayAndANewOneSaved: {
                const QString away = QDir(scene.folder).filePath(QStringLiteral("Old"));
                QDir().mkpath(away);
                ASSERT_TRUE(
                    QFile::rename(scene.file, QDir(away).filePath(QStringLiteral("Reel.orsan"))));
                fresh = writeProject(scene.file, session, QStringLiteral("New"));
                break;
            }
            }
            scene.place(scene.file, readFile(scene.file));
            const QString identity = fresh.projectID.toString(QUuid::WithoutBraces).toUpper();
            if (newHasACopy) {
                auto user = scene.launch(QStringLiteral("New"));
                EXPECT_TRUE(parse(user->ask(QStringLiteral("open ") + scene.file)).document);
                (void)user->ask(QStringLiteral("brightness %1").arg(newProjectsEdit));
                EXPECT_TRUE(
                    user->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
            }
            // The old project's instance copies its work for the path once more, then ends.
            (void)old->ask(QStringLiteral("brightness %1").arg(oldProjectsLaterEdit));
            EXPECT_TRUE(old->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
            old.reset();
            const QByteArray whole = readFile(scene.file);
            PowerCutTears::writeInPlace(scene.file, whole.left(whole.size() / 2));

            bool oldWorkShown = false;
            bool changedHands = false;
            {
                auto user = scene.launch(QStringLiteral("User"));
                const State opened = parse(user->ask(QStringLiteral("open ") + scene.file));
                oldWorkShown = opened.document && (opened.brightness == oldProjectsFirstEdit ||
                                                   opened.brightness == oldProjectsLaterEdit);
                if (const auto open = openDocument(*user); open && open->id != identity) {
                    changedHands = true;
                }
                (void)user->ask(QStringLiteral("savemenu -"));
                user->quit();
            }
            if (const auto now = identityOf(scene.file); now && *now != identity) {
                changedHands = true;
            }
            bool newWorkReached = true;
            if (newHasACopy) {
                const Reached reached =
                    laterLaunch(scene, QStringLiteral("Later"), newProjectsEdit, 1.0);
                newWorkReached = reached.brightness;
            }
            const bool ok = !oldWorkShown && !changedHands && newWorkReached;
            ++cases;
            wrong += ok ? 0 : 1;
            std::printf("%-28s %-24s old work shown %d changed hands %d new work reached %d%s\n",
                        reuseName(reuse), newHasACopy ? "the new one copied" : "not copied",
                        oldWorkShown, changedHands, newWorkReached, ok ? "" : "   WRONG PROJECT");
            EXPECT_FALSE(oldWorkShown);
            EXPECT_FALSE(changedHands);
            EXPECT_TRUE(newWorkReached);
        }
    }
    std::printf("a path reused by another project: %d of %d cases wrong\n", wrong, cases);
}

// Two copies of one project's work written one after the other (the second while the first
// waited for its answer), then the older one dated later (restored from a backup, or written
// before the clock was set back): what opens in place of the refused file is the copy written
// last.
void expectTheCopyWrittenLastInPlaceOfTheFile() {
    const struct {
        const char* name;
        // Seconds the first copy's date is moved on; none: both as written.
        std::optional<int> movedOn;
    } dates[] = {{"the first copy dated an hour later", 3600},
                 {"the first copy dated a second later", 1},
                 {"both dated as written", std::nullopt}};
    int cases = 0;
    int wrong = 0;
    for (const auto& date : dates) {
        SCOPED_TRACE(date.name);
        const Scene scene;
        const OrsanProject project = writeProject(scene.file, distinctSession());
        scene.place(scene.file, readFile(scene.file));
        {
            auto first = scene.launch(QStringLiteral("First"));
            EXPECT_TRUE(parse(first->ask(QStringLiteral("open ") + scene.file)).document);
            (void)first->ask(QStringLiteral("brightness 0.41"));
            EXPECT_TRUE(first->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
        }
        {
            auto second = scene.launch(QStringLiteral("Second"));
            const State opened = parse(second->ask(QStringLiteral("open ") + scene.file));
            EXPECT_NE(opened.offered, QStringLiteral("none"));
            (void)second->ask(QStringLiteral("brightness 0.42"));
            EXPECT_TRUE(second->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
        }
        const QString firstCopy = recoveryCopy(scene.recovery, project.projectID);
        ASSERT_TRUE(QFileInfo::exists(firstCopy));
        if (date.movedOn) {
            setModified(firstCopy, QDateTime::currentDateTimeUtc().addSecs(*date.movedOn));
        }
        const QByteArray whole = readFile(scene.file);
        PowerCutTears::writeInPlace(scene.file, whole.left(whole.size() / 2));

        auto user = scene.launch(QStringLiteral("User"));
        const State opened = parse(user->ask(QStringLiteral("open ") + scene.file));
        const bool ok = opened.document && opened.brightness == 0.42;
        ++cases;
        wrong += ok ? 0 : 1;
        std::printf("%-36s opened %d brightness %.2f%s\n", date.name, opened.document,
                    opened.brightness, ok ? "" : "   NOT THE LAST WRITTEN");
        EXPECT_TRUE(opened.document);
        EXPECT_EQ(opened.brightness, 0.42);
    }
    std::printf("the copy written last: %d of %d cases wrong\n", wrong, cases);
}

} // namespace RefusedFileTest

TEST(ProjectDocumentServiceRefusedFileTest, TheStandInIsTheWorkOfTheProjectTheFileStates) {
    RefusedFileTest::expectTheNewProjectsWorkInPlaceOfAReusedPath();
}

TEST(ProjectDocumentServiceRefusedFileTest, TheStandInIsTheCopyWrittenLastWhateverItsDate) {
    RefusedFileTest::expectTheCopyWrittenLastInPlaceOfTheFile();
}

namespace RefusedFileTest {

// What a colleague may put in the file of a project open here, as bytes.
struct Replacement {
    const char* name;
    Cause cause;
    // The name the bytes are kept under beside the file; none: nothing to keep.
    const char* keptAs;
};

const Replacement replacements[] = {
    {"half of the colleague's project", Cause::half, "Reel.orsan.unreadable"},
    {"a project without its session", Cause::keyMissing, "Reel.orsan.unreadable"},
    {"another program's file", Cause::anotherProgramsFile, "Reel.orsan.unreadable"},
    {"an empty file", Cause::empty, nullptr},
};

void expectASaveKeepsWhatItCannotRead() {
    using AppModelTestSupport::Harness;
    for (const Replacement& replacement : replacements) {
        SCOPED_TRACE(replacement.name);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        AppModel& model = h.make();
        ProjectDocumentService& projects = model.projectDocument();
        projects.openProject(file, AppLanguage::english);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        const QByteArray refused = refusedBytes(replacement.cause, file);
        PowerCutTears::writeInPlace(file, refused);

        ASSERT_TRUE(projects.saveDocument(AppLanguage::english));
        EXPECT_FALSE(projects.document()->hasUnsavedChanges);
        EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
        if (replacement.keptAs) {
            const QString kept = h.dir.filePath(QString::fromUtf8(replacement.keptAs));
            EXPECT_EQ(readFile(kept), refused);
            EXPECT_EQ(model.mainWindow().errorMessage(),
                      QStringLiteral("What “Reel.orsan” held, which Orsan could not read, is kept "
                                     "in “%1”.")
                          .arg(QString::fromUtf8(replacement.keptAs)));
        } else {
            EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
        }
        // Saved again, the file is what this program wrote: nothing more is kept.
        model.mainWindow().clearErrorMessage();
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        ASSERT_TRUE(projects.saveDocument(AppLanguage::english));
        EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
        EXPECT_EQ(QDir(h.dir.path()).entryList({QStringLiteral("Reel.orsan*")}, QDir::Files).size(),
                  replacement.keptAs ? 2 : 1);
        AppModelMovieFiles::finishBackgroundWork();
    }
}

void expectANewerProjectReplacedOnlyWhereTheUserChoseIt() {
    using AppModelTestSupport::Harness;
    const struct {
        AppLanguage language;
        const char* refusal;
        const char* kept;
    } cases[] = {
        {AppLanguage::english,
         "“Reel.orsan” holds a project of a newer version of Orsan: it is left as it is, and the "
         "work is not saved. Save As… puts the work in another file.",
         "What “Reel.orsan” held, which Orsan could not read, is kept in "
         "“Reel.orsan.newer-version”."},
        {AppLanguage::russian,
         "В «Reel.orsan» проект более новой версии Orsan: файл оставлен как есть, работа не "
         "сохранена. «Сохранить как…» запишет её в другой файл.",
         "То, что было в «Reel.orsan» и что Orsan не смог прочесть, сохранено в "
         "«Reel.orsan.newer-version»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        AppModel& model = h.make();
        ProjectDocumentService& projects = model.projectDocument();
        projects.openProject(file, c.language);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        const QByteArray newer = refusedBytes(Cause::newerFormat, file);
        PowerCutTears::writeInPlace(file, newer);

        // The File menu's Save: the newer project stays, the work stays unsaved.
        EXPECT_FALSE(projects.save(c.language));
        EXPECT_TRUE(h.panels.projectFilePanels.empty());
        EXPECT_EQ(readFile(file), newer);
        EXPECT_TRUE(projects.document()->hasUnsavedChanges);
        EXPECT_EQ(model.mainWindow().errorMessage(), QString::fromUtf8(c.refusal));

        // Save As, the file chosen: kept first, then replaced.
        h.panels.saveAnswers.push_back(file);
        EXPECT_TRUE(projects.saveWithPanel(c.language));
        EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
        EXPECT_EQ(readFile(file + QStringLiteral(".newer-version")), newer);
        EXPECT_EQ(model.mainWindow().errorMessage(), QString::fromUtf8(c.kept));
        AppModelMovieFiles::finishBackgroundWork();
    }
}

// The shared folder made read-only after the user's work was copied: the refused file's bytes
// cannot be kept beside it, so the work opens apart from the file, and a save that would replace
// it is refused, saying why; the file stays as it is and the work is reached at the next start.
void expectTheFileStaysWhereItsBytesCannotBeKept() {
    const Scene scene;
    (void)writeProject(scene.file, distinctSession());
    scene.place(scene.file, readFile(scene.file));
    {
        auto first = scene.launch(QStringLiteral("First"));
        EXPECT_TRUE(parse(first->ask(QStringLiteral("open ") + scene.file)).document);
        (void)first->ask(QStringLiteral("brightness %1").arg(copiedBrightness));
        EXPECT_TRUE(first->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
    }
    const QByteArray refused = refusedBytes(Cause::half, scene.file);
    PowerCutTears::writeInPlace(scene.file, refused);
    ASSERT_EQ(::chmod(QFile::encodeName(scene.file).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scene.folder).constData(), 0555), 0);

    QString opened;
    QString saved;
    {
        auto user = scene.launch(QStringLiteral("User"));
        const State state = parse(user->ask(QStringLiteral("open ") + scene.file));
        EXPECT_TRUE(state.document);
        EXPECT_EQ(state.brightness, copiedBrightness);
        opened = user->ask(QStringLiteral("error"));
        const auto open = openDocument(*user);
        ASSERT_TRUE(open.has_value());
        EXPECT_EQ(open->url, QStringLiteral("none"));
        EXPECT_TRUE(parse(user->ask(QStringLiteral("savemenu ") + scene.file)).unsaved);
        saved = user->ask(QStringLiteral("error"));
        user->quit();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(scene.folder).constData(), 02775), 0);
    EXPECT_EQ(opened, QStringLiteral("This is not a Orsan project file. The work Orsan last copied "
                                     "for recovery of “Reel.orsan” is open apart from the file, "
                                     "which is left as it is. Save asks where to put the work."));
    EXPECT_EQ(saved, QStringLiteral("“Reel.orsan” holds what Orsan cannot read, and it could not "
                                    "be kept in another file (Permission denied): it is left as it "
                                    "is, and the work is not saved."));
    EXPECT_EQ(readFile(scene.file), refused);
    EXPECT_EQ(QDir(scene.folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Reel.orsan")});
    EXPECT_TRUE(laterLaunch(scene, QStringLiteral("Later"), copiedBrightness, 0).brightness);
}

} // namespace RefusedFileTest

// A colleague's bytes put in the file of a project open here, which the program cannot read, are
// kept beside it before a save replaces them, and the user is told where; an empty file holds
// nothing to keep, and a file as this program wrote it is replaced without a copy.
TEST(ProjectDocumentServiceRefusedFileTest, ASaveKeepsWhatTheFileHoldsThatItCannotRead) {
    RefusedFileTest::expectASaveKeepsWhatItCannotRead();
}

// A project of a newer version put in the file of a project open here is not replaced by Save,
// which says why in the user's language; chosen in Save As, it is kept beside the file first.
TEST(ProjectDocumentServiceRefusedFileTest, ANewerProjectIsReplacedOnlyWhereTheUserChoseItsFile) {
    RefusedFileTest::expectANewerProjectReplacedOnlyWhereTheUserChoseIt();
}

TEST(ProjectDocumentServiceRefusedFileTest, WhereItsBytesCannotBeKeptTheRefusedFileStaysAsItIs) {
    RefusedFileTest::expectTheFileStaysWhereItsBytesCannotBeKept();
}

// Another program's save that holds the file when the user presses Save and ends while the Save
// waits for it leaves what the Save replaces: a newer version's project is not replaced unseen,
// and a save half written when Save was pressed is whole by the time it is judged.
TEST(ProjectDocumentServiceRefusedFileTest, ASaveJudgesTheFileAsItIsOnceItHoldsIt) {
    RefusedFileTest::expectASaveJudgesTheFileAsItHoldsIt();
}
