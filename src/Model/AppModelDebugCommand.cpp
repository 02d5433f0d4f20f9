/*
 * Carries out debug commands by passing each to the service or window that does the work. The
 * movies to import come from an environment variable, read afresh for each import command. The
 * drop and confirm commands act on the import planner's window, so they achieve something only
 * while it is open; otherwise they just log that nothing was moved or applied.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Model/ImportPlannerWindowService.h"
#include "Project/MediaPathResolution.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStringDecoder>

// ---------------------------------------------------------------- debug commands

void AppModel::perform(OrsanDebugCommand command) {
    // Logged before the command is acted on, so that one without effect still leaves a line.
    log()(
        [&] { return QStringLiteral("debug command received ") + orsanDebugCommandName(command); });
    switch (command) {
    case OrsanDebugCommand::toggleCompare:
        m_timelineEditor->toggleCompareInFocusedSlot(
            TimelineEditorService::CompareSwitchOrigin::debugCommand);
        break;
    case OrsanDebugCommand::holdChrome:
        m_mainWindow->toggleChromeHeldVisible();
        log()([&] {
            return LogLine("chrome held")
                .field("visible", m_mainWindow->isChromeHeldVisible() ? "true" : "false");
        });
        break;
    case OrsanDebugCommand::openImportPlanner: {
        const QStringList paths = debugImportPaths();
        // Also reached when the variable names a list file that holds nothing but blank lines.
        if (paths.isEmpty()) {
            log()([] {
                return QStringLiteral(
                    "import planner not opened: ORSAN_DEBUG_IMPORT_FILES is empty");
            });
            break;
        }
        m_movieIntake->openVideos(paths, m_settings->currentLanguage());
        break;
    }
    case OrsanDebugCommand::confirmImportPlanner: {
        // Exactly as the planner's confirm button; nothing is open without the window.
        const bool applied = m_importPlanner->importPlannerWindow() != nullptr &&
                             m_importPlanner->importPlannerWindow()->confirm();
        log()([&] {
            return LogLine("import planner confirm requested")
                .field("applied", applied ? "true" : "false");
        });
        break;
    }
    case OrsanDebugCommand::dropIntoFirstTimelineSlot:
    case OrsanDebugCommand::dropIntoLastTimelineSlot: {
        // Both drop commands share this branch and differ only in the target slot.
        const bool first = command == OrsanDebugCommand::dropIntoFirstTimelineSlot;
        const ImportPlanModel* plan = m_importPlanner->importPlannerWindow() != nullptr
                                          ? m_importPlanner->importPlannerWindow()->plan()
                                          : nullptr;
        // Stays 0 without a window or a plan. The last-slot drop is then not tried, which also
        // keeps the subtraction below from wrapping around; with 3 slots the target index is 2.
        const size_t timelineSlots = plan != nullptr ? plan->timelineSlots().size() : 0;
        bool moved = false;
        if (first) {
            moved = m_importPlanner->importPlannerWindow() != nullptr &&
                    m_importPlanner->importPlannerWindow()->dropFirstVersionIntoTimelineSlot(0);
        } else if (timelineSlots > 0) {
            // The window needs no test of its own here: a count above 0 can only have come from
            // its plan.
            moved = m_importPlanner->importPlannerWindow()->dropFirstVersionIntoTimelineSlot(
                static_cast<int>(timelineSlots - 1));
        }
        log()([&] {
            return LogLine("import planner drag requested")
                .field("target", first ? "first" : "last")
                .field("moved", moved ? "true" : "false");
        });
        break;
    }
    // The application's windows answer these; without them the model has none to act on.
    case OrsanDebugCommand::photographWindows:
        // The handler may be unset, and calling an empty one would throw; the command then ends
        // with only its arrival logged.
        if (m_windowServices.photographAllWindows) {
            const int count = m_windowServices.photographAllWindows();
            log()([&] { return LogLine("windows photographed").field("count", count); });
        }
        break;
    case OrsanDebugCommand::openAllWindows:
        if (m_windowServices.openAllWindows) {
            m_windowServices.openAllWindows();
            log()([] { return QStringLiteral("all windows opened"); });
        }
        break;
    }
}

// The variable holds either the path of a text file with one movie path per line, or the movie
// paths themselves, separated by colons.
QStringList AppModel::debugImportPaths() {
    const QString value =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORSAN_DEBUG_IMPORT_FILES"));
    if (value.isEmpty()) {
        return {};
    }
    if (MediaPathResolution::isRegularFile(value)) {
        QFile file(value);
        if (file.open(QIODevice::ReadOnly)) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(file.readAll());
            // A value naming a single movie is a regular file too and gets read here. Bytes that
            // are not valid UTF-8 set the decoder's error, and the value then falls through to the
            // split below, which takes it as a path.
            if (!decoder.hasError()) {
                QStringList paths;
                for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    // Blanks and tabs only: a carriage return stays part of the path.
                    qsizetype begin = 0;
                    qsizetype end = line.size();
                    const auto blank = [](QChar c) {
                        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
                    };
                    // Trims from both ends without crossing: a line of one blank, "/a b.mov" and
                    // one tab has 10 characters, begin stops at 1 and end at 9, and the blank
                    // inside the name is kept.
                    while (begin < end && blank(line[begin])) {
                        ++begin;
                    }
                    while (end > begin && blank(line[end - 1])) {
                        --end;
                    }
                    // Skipping empty parts does not catch a line made only of blanks; that one
                    // ends with begin equal to end and is dropped here.
                    if (end > begin) {
                        paths << line.mid(begin, end - begin);
                    }
                }
                // A readable list file settles the matter even when it yields no path; its own
                // name is never taken for a movie.
                return paths;
            }
        }
    }
    // "/a.mov:/b.mov" gives two paths, and doubled or trailing colons add none. A path that itself
    // contains a colon would be cut in two, so it has to come from a list file.
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}
