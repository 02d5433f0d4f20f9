/*
 * Runs one import plan at a time in a window built for it. The show method first ends a plan still
 * open as cancelled, then makeWindow builds the view, hands the plan to the window and installs
 * the event filter. From there confirm, cancel or a close by the user ends the plan. These paths
 * share m_onFinish, which is emptied before it is called, so whichever comes first is the one that
 * reports. The pointers to window, view and plan are QPointers, because the window deletes itself
 * on close and takes the others with it.
 */
#include "UI/ImportPlanner/ImportPlannerWindowController.h"

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanWording.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindow.h"
#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/WindowFrameAutosave.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

// The pointers in the options are kept but not owned. The photographer is used again in the
// destructor, so it must outlive the controller.
ImportPlannerWindowController::ImportPlannerWindowController(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options) {
    // After this the language is set whatever the caller passed, and makeWindow dereferences it
    // without a check.
    if (m_options.language == nullptr) {
        m_ownLanguage = std::make_unique<PublishedAppLanguage>(
            m_options.defaults != nullptr ? *m_options.defaults : UserDefaults::standard());
        m_options.language = m_ownLanguage.get();
    }
}

ImportPlannerWindowController::ImportPlannerWindowController()
    : ImportPlannerWindowController(Options{}) {}

ImportPlannerWindowController::~ImportPlannerWindowController() {
    if (m_window) {
        // The filter comes off first so that nothing sent during the deletion reaches eventFilter.
        m_window->removeEventFilter(this);
        if (m_options.photographer != nullptr) {
            m_options.photographer->unregisterWindow(m_window);
        }
        // Deleted directly rather than through close(), whose deletion waits for the event loop.
        delete m_window.data();
    }
}

// Each side is raised on its own: 600 × 500 becomes 700 × 500.
QSize ImportPlannerWindowController::constrainedSize(QSize proposed) {
    return {std::max(proposed.width(), minimumWidth), std::max(proposed.height(), minimumHeight)};
}

void ImportPlannerWindowController::show(std::unique_ptr<ImportPlanModel> plan, int fileCount,
                                         AppLanguage language, Finish onFinish) {
    if (m_plan && m_window) {
        // The old plan ends as cancelled before anything of the new one happens.
        if (const Finish finished = std::exchange(m_onFinish, nullptr)) {
            finished(*m_plan, false);
        }
        dismissWindow();
    }
    // Stored only after dismissWindow, which empties m_onFinish; set earlier, the new callback
    // would be lost.
    m_onFinish = std::move(onFinish);
    m_window = makeWindow(std::move(plan), fileCount, language);
    WindowOwner::present(*m_window);
}

// Needs a plan that is not null, since the view takes a reference to it. The caller stores the
// returned window in m_window, which eventFilter compares against.
ImportPlannerWindow*
ImportPlannerWindowController::makeWindow(std::unique_ptr<ImportPlanModel> plan, int fileCount,
                                          AppLanguage language) {
    UserDefaults& defaults =
        m_options.defaults != nullptr ? *m_options.defaults : UserDefaults::standard();
    auto* window = new ImportPlannerWindow;
    // A window of its own kind that goes with the main window, never under it while it floats.
    WindowOwner::accompany(*window);
    window->setWindowTitle(ImportPlanWording::windowTitle(fileCount, language));
    // Qt defers this deletion to the event loop, so a button callback that ends in close() still
    // returns into a living view.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A closed window can outlive the controller until its deferred deletion runs, so the view's
    // callbacks check this pointer instead of capturing a bare `this`.
    const QPointer<ImportPlannerWindowController> controller(this);
    auto* view = new ImportPlannerView(
        *plan, *m_options.language,
        [controller] {
            if (controller) {
                controller->confirm();
            }
        },
        [controller] {
            if (controller) {
                controller->finish(false);
            }
        },
        window);
    // The window owns the plan, made after its view so that it is deleted after it.
    m_plan = plan.release();
    m_plan->setParent(window);
    m_view = view;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(initialWidth, initialHeight);
    // Comes after the sizes are set, so that placement works on a window that already has its
    // starting size and minimum.
    auto* frame = new WindowFrameAutosave(*window, defaults, frameName);
    WindowPlacement::restoreOrCentre(*window, *frame);
    window->installEventFilter(this);
    if (m_options.photographer != nullptr) {
        m_options.photographer->registerWindow(window);
    }
    return window;
}

// True only when there was a plan and it was applied; by then finish has already reported the end
// and closed the window.
bool ImportPlannerWindowController::confirm() {
    if (!m_plan) {
        return false;
    }
    // A failed apply has marked the plan for the view; the window stays for a correction.
    if (!m_plan->apply()) {
        return false;
    }
    finish(true);
    return true;
}

void ImportPlannerWindowController::finish(bool applied) {
    if (m_plan && m_onFinish) {
        // Taken out of the member before the call, so that a callback which cancels or closes
        // again finds nothing left to report.
        const Finish finished = std::exchange(m_onFinish, nullptr);
        finished(*m_plan, applied);
        dismissWindow();
        return;
    }
    // With no callback to call, the close goes through eventFilter, which is still installed and
    // clears the pointers.
    if (m_window) {
        m_window->close();
    }
}

void ImportPlannerWindowController::dismissWindow() {
    // The members are emptied and the filter removed before close(), so this close is not taken
    // for one by the user and reported as a cancel.
    m_onFinish = nullptr;
    m_plan = nullptr;
    m_view = nullptr;
    if (ImportPlannerWindow* window = m_window) {
        m_window = nullptr;
        window->removeEventFilter(this);
        if (m_options.photographer != nullptr) {
            m_options.photographer->unregisterWindow(window);
        }
        window->close();
    }
}

bool ImportPlannerWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == m_window.data()) {
        // Closed by the user: the close button, Escape or the cancel keys.
        if (m_plan && m_onFinish) {
            const Finish finished = std::exchange(m_onFinish, nullptr);
            finished(*m_plan, false);
        }
        // Kept in a local because m_window is emptied before the filter and the photographer are
        // dealt with.
        ImportPlannerWindow* window = m_window;
        m_window = nullptr;
        m_plan = nullptr;
        m_view = nullptr;
        m_onFinish = nullptr;
        window->removeEventFilter(this);
        if (m_options.photographer != nullptr) {
            m_options.photographer->unregisterWindow(window);
        }
    }
    // The base class returns false, so the window still receives the close event and goes on to
    // close.
    return QObject::eventFilter(watched, event);
}

// Takes the first version of the last new slot and moves it to the timeline slot at this index.
// With three timeline slots, 0 to 2 are accepted; any other index leaves the plan as it was.
bool ImportPlannerWindowController::dropFirstVersionIntoTimelineSlot(int index) {
    if (!m_plan) {
        return false;
    }
    const std::vector<ImportPlanSlot> newSlots = m_plan->newSlots();
    if (newSlots.empty() || newSlots.back().versions.empty()) {
        return false;
    }
    const QUuid versionID = newSlots.back().versions.front().id;
    const std::vector<ImportPlanSlot> timelineSlots = m_plan->timelineSlots();
    if (index < 0 || index >= static_cast<int>(timelineSlots.size())) {
        return false;
    }
    const QUuid target = timelineSlots[static_cast<size_t>(index)].id;
    m_plan->moveVersion(versionID, target);
    // Looked up afresh after the move; success means that the target is still there and holds at
    // least one version.
    const ImportPlanSlot* moved = m_plan->slot(target);
    return moved != nullptr && !moved->versions.empty();
}
