#pragma once

#include "Project/OrsanProject.h"
#include "Project/ProjectAutosave.h"
#include "Project/ProjectDocument.h"
#include "Project/ProjectRecoveryStore.h"
#include "Project/ProjectSession.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileLock;

// The life of the open project's recovery copies in this instance of the program: the copy it
// writes on the tick (one at a time, off the main thread) and at quit, the copy it holds as its
// own, the copies other instances wrote of the same project, and the offer of a copy to recover
// with its two answers.
//
// Whose work a copy is decides what may happen to it. This instance's own copy (the one it
// wrote last and holds, or the one it took over by recovering it) is replaced by its next copy
// and deleted by its save. Every other copy of the project is the work of whoever wrote it until
// it has been offered here and answered: no write of this instance replaces it (the store puts
// this instance's copy beside it), a save keeps it, and it is offered once its writer has let go
// of it and the open work has no unsaved changes, so that recovering it never replaces work that
// is in no file. Recovered work is such work too: the next copy waits for its save. A copy goes
// unoffered only where the project file holds its work.
//
// A save cut short may leave its complete content beside the project file: when the project is
// opened or saved, that becomes one more copy of it. A project file that does not read opens
// from the complete work there is of the project it is: that save, else the copy of that project
// written last.
//
// Main thread only.
class ProjectRecoveryCopies : public QObject {
    Q_OBJECT
public:
    // Receives a diagnostics line; the line is built only when the log asks for it.
    using Log = std::function<void(const std::function<QString()>& line)>;

    // document is the open project, kept by the caller, which must outlive this object;
    // liveSession gives the session of the live state that a copy holds. Copies go to folder.
    ProjectRecoveryCopies(QString folder, const std::optional<ProjectDocument>& document,
                          std::function<ProjectSession()> liveSession, Log log,
                          QObject* parent = nullptr);
    ~ProjectRecoveryCopies() override;

    const QString& folder() const { return m_folder; }
    const ProjectAutosave& autosave() const { return m_autosave; }
    // The copy the user is asked about; none while nothing is offered.
    const std::optional<QString>& offered() const { return m_offered; }
    // The offered copy was written as its program quit, not left behind by a crash. Known
    // before offerChanged is emitted.
    bool offeredWasWrittenAtQuit() const { return m_offeredWasWrittenAtQuit; }
    // The file the offered copy was written for where that is another file than the open one
    // (ProjectRecoveryStore::strayCopies): its work is recovered apart from the open file, and
    // letting it go leaves it for its own file. Known before offerChanged is emitted.
    const std::optional<QString>& offeredApartFrom() const { return m_offeredApartFrom; }

    // --- the open work
    // A change of the open project: a copy falls due.
    void noteChange();
    // On every tick: writes a copy of the open work when one is due (never while the picture
    // plays), and offers a copy another instance has let go of once the open work is saved.
    void autosaveIfDue(const QDateTime& now, bool isPlaying);
    // As the program ends: the unsaved work is written at once, whatever the interval, with the
    // record that the program quit; the copy stays held until the program has gone. True when
    // a copy was written.
    bool writeBeforeQuitting();
    // Before the open project is written to projectFile: the copy being written lands first, a
    // save of the file cut short becomes a copy, and every copy of the file but this instance's
    // own is offered once the save is done, unless the file then holds its work.
    void prepareSave(const QUuid& projectID, const QString& projectFile);
    // The open project was saved: its own copy goes, and the copies kept past the save are
    // offered once free.
    void noteSaved();
    // The user's answer to the question before the open work is replaced: "Don't Save" lets the
    // copy of a project never saved go once another project has taken its place; any other
    // answer keeps it.
    void noteUnsavedWorkLetGo(bool letGo);
    // The open project is about to be replaced by another or a new one: nothing more is written
    // for it, this instance lets go of its copy (deleted for never-saved work let go), and the
    // offer is withdrawn.
    void leaveWork();
    // A project was opened: the oldest copy of its file that holds work the file does not is
    // offered (a save cut short beside it among them); those whose work the file holds are
    // deleted; held ones wait until their writers let go.
    void offerAfterOpening();

    // The complete work there is of a project file that does not read, to open in its place.
    struct StandIn {
        OrsanProject project;
        // The copy it was read from.
        QString copy;
        // Whether that is the content of a save of the file cut short; else a recovery copy.
        bool wasCutShortSave = false;
        // Whether it is known to be the work of the project the file is: the file's own save,
        // or a copy of the project the file says it is. Else a copy written for the file's path
        // by whatever project was there.
        bool isTheFilesProject = false;
    };
    // The work of the project the file is: a save of the file cut short (taken as a copy), else
    // the copy of the project written last for the file; projectID is the project the file says
    // it is, and a save of another project is no stand-in. Where the file says nothing of its
    // project, a save of it cut short, else the copy written last for its path, whichever
    // project that holds. None when there is nothing of the kind, or it does not read.
    std::optional<StandIn> standInFor(const QString& projectFile,
                                      const std::optional<QUuid>& projectID);
    // The open project was read from the copy (a stand-in): the copy is this instance's own,
    // replaced by its next copy and deleted by its save; the file's other copies are offered
    // once the work is saved.
    void openedFrom(const QString& copy);
    // At start-up, with no project open: the newest copy of a project never saved, else, apart
    // from any file, the oldest copy the user left for its own file of which no file is left
    // (ProjectRecoveryStore::unreachableLeftCopy). Records a program ended while writing are
    // cleared away first.
    void offerNeverSavedWork();

    // --- the answers to the offer
    // Reads the offered copy. The project read is handed to install with the project file it
    // goes to (the open one; none for work offered apart from it, or never saved), which makes
    // it the open work, unsaved; the copy becomes this instance's own. Work written while the
    // offer waited goes with its copy. A copy that cannot be read is set aside, the offer
    // withdrawn as by discardOffered, and the reason returned.
    using Install =
        std::function<void(OrsanProject project, const std::optional<QString>& projectFile)>;
    std::expected<void, QString> recover(const Install& install);
    // Deletes the offered copy; one that cannot be deleted is not offered again in this run. A
    // copy offered apart is another file's work: it stays for that file, not offered again in
    // this run, and a later start offers it once no file of its project is left. The next copy
    // is offered when the open work has no unsaved changes.
    void discardOffered();

signals:
    void offerChanged(const std::optional<QString>& offered);

private:
    using WriteResult = std::expected<ProjectRecoveryStore::Written, QString>;
    // The copy being written off the main thread.
    struct Writing {
        // Identifies this writing to its result, which comes back through the event loop.
        std::shared_ptr<const int> token;
        QFuture<WriteResult> future;
        QUuid projectID;
        // The change count and the time the copy was taken at.
        uint64_t changeCount = 0;
        QDateTime startedAt;
    };
    // This instance's own copy, held.
    struct OwnCopy {
        QString path;
        std::shared_ptr<FileLock> lock;
    };

    // Waits for the copy being written and makes it this instance's own. Counted as a copy of
    // the work (log line, autosave record) only when asked: a copy overtaken by a save, a quit
    // or another project holds nothing that counts any more.
    void settleWriting(bool counts);
    void takeWritten(const Writing& writing, const WriteResult& result, bool counts);
    void takeAsOwn(const ProjectRecoveryStore::Written& written);
    // Deletes this instance's own copy, which it holds, or just lets go of it.
    void dropOwn(bool deletes);
    void offerNext();
    void offerOnceFree();
    // A save of the file cut short becomes a copy of it; the copy, if one was made.
    std::optional<QString> takeCutShortSave(const QString& projectFile);
    void setOffered(const std::optional<QString>& copy,
                    const std::optional<QString>& apartFrom = std::nullopt);
    void log(const std::function<QString()>& line) const;

    QString m_folder;
    const std::optional<ProjectDocument>& m_document;
    std::function<ProjectSession()> m_liveSession;
    Log m_log;

    ProjectAutosave m_autosave;
    // Counts changes, so that a copy finished after a newer change leaves it due.
    uint64_t m_changeCount = 0;
    // The one state of this instance's writing: none, or the copy being written.
    std::optional<Writing> m_writing;
    std::optional<OwnCopy> m_own;
    // Copies of the open project that other instances wrote and that have not been answered:
    // held by their writers, or waiting for the open work to be saved. Offered once free.
    std::vector<QString> m_othersCopies;
    // Offered copies the user let go of that could not be deleted: not offered again in this
    // run.
    std::vector<QString> m_passedOver;
    // Copies of other files of a project offered apart that the user left for those files: not
    // offered apart again in this run, but offered to their own files as ever.
    std::vector<QString> m_leftForTheirFiles;
    std::optional<QString> m_offered;
    bool m_offeredWasWrittenAtQuit = false;
    std::optional<QString> m_offeredApartFrom;
    // The never-saved project whose work the user let go of ("Don't Save"): its copy goes once
    // another project replaces it, and stays when none does (a cancelled panel, a file that does
    // not open).
    std::optional<QUuid> m_unsavedWorkLetGo;
};
