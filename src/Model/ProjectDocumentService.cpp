#include "Model/ProjectDocumentService.h"

#include "Diagnostics/LogLine.h"
#include "Model/OpenProjectState.h"
#include "Model/PanelsAndAlerts.h"
#include "Model/ProjectWork.h"
#include "Model/PublishedValue.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/RegularFile.h"
#include "Platform/UserDefaults.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectFileWork.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <utility>

ProjectDocumentService::ProjectDocumentService(UserDefaults& defaults, PanelsAndAlerts& panels,
                                               OpenProjectState& openProject, ProjectWork& work,
                                               const VisualTimelinePositionProvider& clock,
                                               QString recoveryDirectory, ModelLog log,
                                               QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_panels(panels)
    , m_openProject(openProject)
    , m_work(work)
    , m_clock(clock)
    , m_log(log)
    , m_recentProjects(RecentProjects::load(defaults))
    , m_recovery(
          std::move(recoveryDirectory), m_document, [&work] { return work.capture(); },
          [log](const std::function<QString()>& line) { log(line); }) {
    // The timeline and the settings mark the project through the state below them.
    connect(&m_openProject, &OpenProjectState::projectChangeNoted, this,
            &ProjectDocumentService::noteProjectChanged);
    connect(&m_recovery, &ProjectRecoveryCopies::offerChanged, this,
            &ProjectDocumentService::pendingRecoveryURLChanged);
    // A write put off while another instance held the settings takes in the projects that
    // instance listed meanwhile; the menu shows them as soon as this store has them.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == RecentProjects::defaultsKey) {
            publishRecentProjects();
        }
    });
}

ProjectDocumentService::~ProjectDocumentService() = default;

// ---------------------------------------------------------------- projects

UnsavedChangesAnswer ProjectDocumentService::unsavedChangesPrompt(AppLanguage language) {
    return m_panels.presentUnsavedChangesAlert(language);
}

void ProjectDocumentService::noteProjectChanged() {
    if (!m_document) {
        return;
    }
    m_recovery.noteChange();
    if (m_document->hasUnsavedChanges) {
        return;
    }
    m_document->hasUnsavedChanges = true;
    emit documentChanged(m_document);
}

void ProjectDocumentService::setDocument(std::optional<ProjectDocument> document) {
    m_document = std::move(document);
    m_openProject.setOpenProject(m_document.has_value(),
                                 m_document ? m_document->url : std::nullopt);
    emit documentChanged(m_document);
}

ProjectSession ProjectDocumentService::currentSession() const {
    return m_work.capture();
}

namespace {

// The file a message names: its name where it lies beside the project, else its whole path.
QString shownName(const QString& file, const QString& projectFile) {
    const QFileInfo info(file);
    return info.absolutePath() == QFileInfo(projectFile).absolutePath() ? info.fileName() : file;
}

} // namespace

std::expected<std::optional<QString>, QString>
ProjectDocumentService::keepWhatASaveReplaces(const QString& path, AppLanguage language,
                                              bool chosenByUser) {
    const bool russian = language == AppLanguage::russian;
    const QString name = QFileInfo(path).fileName();
    const auto notKept = [&](const QString& reason) {
        return (russian ? QStringLiteral("В «%1» то, что Orsan не может прочесть, и его не удалось "
                                         "сохранить в другом файле (%2): файл оставлен как есть, "
                                         "работа не сохранена.")
                        : QStringLiteral("“%1” holds what Orsan cannot read, and it could not be "
                                         "kept in another file (%2): it is left as it is, and the "
                                         "work is not saved."))
            .arg(name, reason);
    };
    auto current = RegularFile::read(path, ProjectFileWork::maximumBytes);
    if (!current) {
        // Nothing there, or nothing a save could replace (the writer says why); a file too large
        // for the program to read is no project of its, and cannot be kept by it either.
        if (current.error() != RegularFile::Error::tooLarge) {
            return std::nullopt;
        }
        return std::unexpected(notKept(RegularFile::description(current.error(), path, language)));
    }
    // What this instance read or wrote there last: a project, or bytes it kept already.
    if (m_fileContent && m_fileContent->path == path && m_fileContent->bytes == *current) {
        return std::nullopt;
    }
    auto decoded = OrsanProject::decode(*current, path);
    if (decoded || current->isEmpty()) {
        return std::nullopt;
    }
    const RefusedProjectFile refused(path, *std::move(current), decoded.error());
    if (refused.isOfANewerVersion() && !chosenByUser) {
        m_log([&] {
            return LogLine("project save refused")
                .field("path", path)
                .field("reason", refused.refusal().caseText());
        });
        return std::unexpected(
            (russian ? QStringLiteral("В «%1» проект более новой версии Orsan: файл оставлен как "
                                      "есть, работа не сохранена. «Сохранить как…» запишет её в "
                                      "другой файл.")
                     : QStringLiteral("“%1” holds a project of a newer version of Orsan: it is "
                                      "left as it is, and the work is not saved. Save As… puts "
                                      "the work in another file."))
                .arg(name));
    }
    const auto kept = refused.keep();
    if (!kept) {
        return std::unexpected(notKept(kept.error()));
    }
    m_log([&] {
        return LogLine("project file kept before a save")
            .field("path", path)
            .field("kept", QFileInfo(*kept).fileName());
    });
    return *kept;
}

bool ProjectDocumentService::write(OrsanProject project, const QString& path, AppLanguage language,
                                   bool chosenByUser) {
    project.session = currentSession();
    const auto fail = [this](const QString& description) {
        emit errorRaised(description);
        m_log([&] { return QStringLiteral("project save failed error=") + description; });
        return false;
    };
    // The recovery copies go first: the one being written lands, and a save cut short beside
    // the file becomes a copy before this save takes its place.
    m_recovery.prepareSave(project.projectID, path);
    // Nothing a save replaces is lost: bytes the program cannot read go to a file of their own.
    // They are judged once the save holds the file, as it then is: another save that ended
    // while this one waited (a colleague's, perhaps of a newer version) is what it replaces, and
    // one at work in it is over.
    std::optional<QString> kept;
    const auto judge = [&](const QString&) -> std::expected<void, OrsanProjectFile::Error> {
        auto keeping = keepWhatASaveReplaces(path, language, chosenByUser);
        if (!keeping) {
            return std::unexpected(
                OrsanProjectFile::Error{OrsanProjectFile::Error::Kind::callback, keeping.error()});
        }
        kept = *keeping;
        return {};
    };
    const auto written =
        OrsanProjectFile::write(project, path, {}, {}, AtomicFile::writerPatience, judge);
    if (!written) {
        return fail(written.error().description);
    }
    // The file holds this save's project, which any later save replaces without keeping it.
    m_fileContent.reset();
    setDocument(ProjectDocument{*written, path, false});
    m_recovery.noteSaved();
    m_log([&] {
        return LogLine("project saved")
            .field("name", written->projectName)
            .field("slots", m_work.timeline().items.size());
    });
    if (kept) {
        emit errorRaised((language == AppLanguage::russian
                              ? QStringLiteral("То, что было в «%1» и что Orsan не смог прочесть, "
                                               "сохранено в «%2».")
                              : QStringLiteral("What “%1” held, which Orsan could not read, is "
                                               "kept in “%2”."))
                             .arg(QFileInfo(path).fileName(), shownName(*kept, path)));
    }
    return true;
}

bool ProjectDocumentService::saveDocument(AppLanguage language) {
    if (!m_document || !m_document->url) {
        return false;
    }
    (void)write(m_document->project, *m_document->url, language, /*chosenByUser=*/false);
    return true;
}

void ProjectDocumentService::saveDocumentAs(const QString& path, AppLanguage language) {
    OrsanProject project =
        m_document ? m_document->project
                   : OrsanProject::created(QFileInfo(path).completeBaseName(), currentSession(),
                                           QDateTime::currentDateTimeUtc());
    (void)write(std::move(project), path, language, /*chosenByUser=*/true);
}

QString ProjectDocumentService::windowTitle(AppLanguage language) const {
    if (m_document) {
        return m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    }
    return language == AppLanguage::russian ? QStringLiteral("Без имени")
                                            : QStringLiteral("Untitled");
}

bool ProjectDocumentService::confirmDiscardingChanges(AppLanguage language) {
    // Each question stands alone: an earlier "Don't Save" whose replacement never came says
    // nothing about the work as it is now.
    m_recovery.noteUnsavedWorkLetGo(false);
    if (!m_document || !m_document->hasUnsavedChanges) {
        return true;
    }
    switch (unsavedChangesPrompt(language)) {
    case UnsavedChangesAnswer::save:
        return save(language);
    case UnsavedChangesAnswer::discard:
        // The open panel may still be cancelled, or the chosen file fail to open: until another
        // project has taken its place, the work stays open, unsaved, and its copy with it.
        m_recovery.noteUnsavedWorkLetGo(true);
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

void ProjectDocumentService::replaceDocument(ProjectDocument document) {
    // No copy of the work being left may land after this point.
    m_recovery.leaveWork();
    m_fileContent.reset();
    setDocument(std::move(document));
}

bool ProjectDocumentService::save(AppLanguage language) {
    // A write that failed keeps the work open: its error is shown, nothing is lost.
    if (saveDocument(language)) {
        return m_document && !m_document->hasUnsavedChanges;
    }
    return saveWithPanel(language);
}

bool ProjectDocumentService::saveWithPanel(AppLanguage language) {
    QString name;
    if (m_document) {
        name = m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    } else {
        name = windowTitle(language);
    }
    const std::optional<QString> path =
        m_panels.runProjectSavePanel(ProjectFilePanel::forSaving(language, name));
    if (!path) {
        return false;
    }
    saveDocumentAs(*path, language);
    // Only a file that was written is worth listing.
    if (m_document && m_document->url == *path && !m_document->hasUnsavedChanges) {
        noteRecentProject(*path);
        return true;
    }
    return false;
}

void ProjectDocumentService::newProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    ProjectSession session = currentSession();
    VideoTimeline empty;
    empty.frameRate = m_work.timeline().frameRate;
    empty.isFrameRateEstablished = false;
    session.timeline = empty;
    OrsanProject project = OrsanProject::created(
        language == AppLanguage::russian ? QStringLiteral("Без имени") : QStringLiteral("Untitled"),
        session, QDateTime::currentDateTimeUtc());
    // A plan made for the old project's timeline ends unapplied: its reels must not land in
    // the new one.
    m_work.endOpenImportPlan();
    replaceDocument(ProjectDocument{std::move(project), std::nullopt, false});
    m_work.adopt(session);
    m_log([] { return QStringLiteral("project created, inheriting the current settings"); });
}

void ProjectDocumentService::chooseProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    const QPointer<ProjectDocumentService> service(this);
    m_panels.beginProjectOpenPanel(ProjectFilePanel::forOpening(language),
                                   [service, language](const QString& path) {
                                       if (!service) {
                                           return;
                                       }
                                       QMetaObject::invokeMethod(
                                           service.data(),
                                           [service, path, language] {
                                               if (service) {
                                                   service->openProject(path, language);
                                               }
                                           },
                                           Qt::QueuedConnection);
                                   });
}

void ProjectDocumentService::openProject(const QString& path, AppLanguage language) {
    QFile file(path);
    if (!MediaPathResolution::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        const QString description =
            QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName());
        emit errorRaised(description);
        // A path that is missing or not a file never reaches open(), which alone says why.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : QFileInfo::exists(path)
                                   ? QStringLiteral("not a regular file")
                                   : QStringLiteral("No such file or directory");
        m_log([&] {
            return LogLine("project open failed").field("path", path).field("error", reason);
        });
        return;
    }
    // A save in place (another user's, another instance's) holds the file while it is half
    // written: the file is read once it is whole.
    if (!FileLock::waitToRead(file.handle(), AtomicFile::writerPatience)) {
        emit errorRaised(
            (language == AppLanguage::russian
                 ? QStringLiteral("Не удалось открыть файл «%1»: другое его сохранение ещё не "
                                  "закончилось.")
                 : QStringLiteral(
                       "The file “%1” couldn’t be opened: another save of it has not ended."))
                .arg(QFileInfo(path).fileName()));
        m_log([&] {
            return LogLine("project open failed")
                .field("path", path)
                .field("error", QStringLiteral("another save has not ended"));
        });
        return;
    }
    QByteArray bytes = file.readAll();
    auto decoded = OrsanProject::decode(bytes, path);
    if (!decoded) {
        const OrsanProjectError& error = decoded.error();
        m_log([&] {
            return LogLine("project open refused")
                .field("path", path)
                .field("reason", error.caseText());
        });
        openInPlaceOfUnreadable(RefusedProjectFile(path, std::move(bytes), error), language);
        return;
    }
    openDocument(ProjectDocument{*std::move(decoded), path, false});
    m_fileContent = KnownContent{path, std::move(bytes)};
    noteRecentProject(path);
}

void ProjectDocumentService::openInPlaceOfUnreadable(const RefusedProjectFile& refused,
                                                     AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    const QString& path = refused.path();
    const QString name = QFileInfo(path).fileName();
    const QString alone = refused.refusal().message(language);
    // Followed by a sentence of its own, a refusal without a full stop gets one.
    const QString refusal = alone.endsWith(u'.') ? alone : alone + u'.';
    auto standIn = m_recovery.standInFor(path, refused.statedIdentity());
    if (!standIn) {
        // A copy beside it that this user may not read is still named, for its owner to open.
        const auto finalTarget = AtomicFile::finalTarget(path);
        std::optional<QString> unread;
        for (const QString& copy : finalTarget ? OrsanProjectFile::contentsBeside(*finalTarget)
                                               : std::vector<QString>{}) {
            if (OrsanProjectFile::leftoverBeside(*finalTarget, copy) ==
                OrsanProjectFile::Leftover::workOfItsOwn) {
                unread = copy;
                break;
            }
        }
        if (unread) {
            const QString beside = QFileInfo(*unread).fileName();
            emit errorRaised(
                refusal + u' ' +
                (russian ? QStringLiteral("Сохранение «%1» было прервано: его полное содержимое "
                                          "лежит рядом, в «%2», но этому пользователю его не "
                                          "прочесть.")
                         : QStringLiteral("A save of “%1” was cut short: its complete content "
                                          "lies beside it in “%2”, which this user may not read."))
                    .arg(name, beside));
            return;
        }
        emit errorRaised(alone);
        return;
    }
    // A project of a newer version is replaced only where the user chooses its file, and work
    // not known to be this file's project is never saved as it: they open apart from the file.
    // Anywhere else the work opens in the file's place, once the file's bytes are kept.
    bool apart = refused.isOfANewerVersion() || !standIn->isTheFilesProject;
    std::optional<QString> kept;
    if (!apart && !refused.bytes().isEmpty()) {
        if (auto keeping = refused.keep()) {
            kept = *keeping;
        } else {
            m_log([&] {
                return LogLine("project file not kept")
                    .field("path", path)
                    .field("error", keeping.error());
            });
            apart = true;
        }
    }
    // The file holds none of the work: it is unsaved until a save puts it somewhere.
    openDocument(ProjectDocument{std::move(standIn->project),
                                 apart ? std::nullopt : std::optional(path), true},
                 standIn->copy);
    QString cameFrom;
    if (apart) {
        if (standIn->wasCutShortSave) {
            cameFrom =
                russian ? QStringLiteral("Сохранение «%1» было прервано: проект, полностью "
                                         "записанный этим сохранением, открыт отдельно от файла, "
                                         "а файл оставлен как есть. При сохранении Orsan "
                                         "спросит, куда записать проект.")
                        : QStringLiteral("A save of “%1” was cut short: the project it had written "
                                         "in full is open apart from the file, which is left as "
                                         "it is. Save asks where to put the project.");
        } else {
            cameFrom =
                russian ? QStringLiteral("Работа, которую Orsan последней скопировал для "
                                         "восстановления «%1», открыта отдельно от файла, а файл "
                                         "оставлен как есть. При сохранении Orsan спросит, куда "
                                         "её записать.")
                        : QStringLiteral("The work Orsan last copied for recovery of “%1” is open "
                                         "apart from the file, which is left as it is. Save asks "
                                         "where to put the work.");
        }
        cameFrom = cameFrom.arg(name);
    } else {
        m_fileContent = KnownContent{path, refused.bytes()};
        noteRecentProject(path);
        if (standIn->wasCutShortSave) {
            cameFrom =
                kept
                    ? (russian
                           ? QStringLiteral("Сохранение «%1» было прервано: проект, полностью "
                                            "записанный этим сохранением, открыт вместо файла, а "
                                            "то, что сейчас в файле, сохранено в «%2». Сохраните "
                                            "проект, чтобы вернуть его в файл.")
                           : QStringLiteral("A save of “%1” was cut short: the project it had "
                                            "written in full is open in its place, and what the "
                                            "file holds now is kept in “%2”. Save it to put it "
                                            "back in the file."))
                    : (russian ? QStringLiteral("Сохранение «%1» было прервано: проект, полностью "
                                                "записанный этим сохранением, открыт вместо файла. "
                                                "Сохраните его, чтобы вернуть в файл.")
                               : QStringLiteral("A save of “%1” was cut short: the project it had "
                                                "written in full is open in its place. Save it to "
                                                "put it back in the file."));
        } else {
            cameFrom =
                kept ? (russian
                            ? QStringLiteral("Вместо файла «%1» открыта работа, которую Orsan "
                                             "последней скопировал для восстановления, а то, что "
                                             "сейчас в файле, сохранено в «%2». Сохраните её, "
                                             "чтобы вернуть в файл.")
                            : QStringLiteral("The work Orsan last copied for recovery of “%1” is "
                                             "open in its place, and what the file holds now is "
                                             "kept in “%2”. Save it to put it back in the file."))
                     : (russian
                            ? QStringLiteral("Вместо файла «%1» открыта работа, которую Orsan "
                                             "последней скопировал для восстановления. Сохраните "
                                             "её, чтобы вернуть в файл.")
                            : QStringLiteral("The work Orsan last copied for recovery of “%1” is "
                                             "open in its place. Save it to put it back in the "
                                             "file."));
        }
        cameFrom = kept ? cameFrom.arg(name, shownName(*kept, path)) : cameFrom.arg(name);
    }
    emit errorRaised(refusal + u' ' + cameFrom);
    m_log([&] {
        LogLine line(apart ? "project opened apart from an unreadable file"
                           : "project opened in place of an unreadable file");
        line.field("path", path).field("from", QFileInfo(standIn->copy).fileName());
        if (kept) {
            line.field("kept", QFileInfo(*kept).fileName());
        }
        return line;
    });
}

void ProjectDocumentService::openDocument(ProjectDocument document,
                                          const std::optional<QString>& readFromCopy) {
    m_work.endOpenImportPlan();
    replaceDocument(std::move(document));
    m_work.adopt(m_document->project.session);
    if (readFromCopy) {
        m_recovery.openedFrom(*readFromCopy);
    } else {
        m_recovery.offerAfterOpening();
    }
    m_log([&] {
        return LogLine("project opened")
            .field("name", m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                                           : m_document->project.projectName)
            .field("slots", m_work.timeline().items.size())
            .field("format", m_document->project.formatVersion);
    });
}

void ProjectDocumentService::noteRecentProject(const QString& path) {
    // Other instances of the program list projects of their own in the same file: the file is
    // changed by this entry only, never by a whole list that may be stale by the time it is
    // written.
    (void)RecentProjects::noteIn(m_defaults, path);
    publishRecentProjects();
}

void ProjectDocumentService::publishRecentProjects() {
    PublishedValue::set(*this, m_recentProjects, RecentProjects::load(m_defaults),
                        &ProjectDocumentService::recentProjectsChanged);
}

void ProjectDocumentService::clearRecentProjects() {
    PublishedValue::set(*this, m_recentProjects, RecentProjects(),
                        &ProjectDocumentService::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

bool ProjectDocumentService::openRecentProject(const QString& path, AppLanguage language) {
    if (!MediaPathResolution::isRegularFile(path)) {
        chooseProject(language);
        return false;
    }
    if (confirmDiscardingChanges(language)) {
        openProject(path, language);
    }
    return true;
}

// ---------------------------------------------------------------- autosave and recovery

void ProjectDocumentService::autosaveIfDue(const QDateTime& now) {
    m_recovery.autosaveIfDue(
        now, std::holds_alternative<VisualTimelineSnapshot::Playing>(m_clock.snapshot().state));
}

bool ProjectDocumentService::writeRecoveryBeforeQuitting() {
    return m_recovery.writeBeforeQuitting();
}

void ProjectDocumentService::offerRecoveryOfNeverSavedProject() {
    m_recovery.offerNeverSavedWork();
}

void ProjectDocumentService::recoverPendingChanges() {
    const auto recovered =
        m_recovery.recover([this](OrsanProject project, const std::optional<QString>& projectFile) {
            // A copy of a project never saved, or the work of another file of the project, becomes
            // the open project with no file of its own, still unsaved: Save asks where it goes.
            if (m_document && m_document->url != projectFile) {
                m_fileContent.reset();
            }
            m_work.endOpenImportPlan();
            m_work.adopt(project.session);
            setDocument(ProjectDocument{std::move(project), projectFile, true});
        });
    if (!recovered) {
        emit errorRaised(recovered.error());
    }
}

void ProjectDocumentService::discardPendingRecovery() {
    m_recovery.discardOffered();
}
