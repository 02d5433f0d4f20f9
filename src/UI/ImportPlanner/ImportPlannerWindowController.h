#pragma once

#include "Model/ImportPlannerWindowService.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindow.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>

class OrsanWindowPhotographer;
class PublishedAppLanguage;
class UserDefaults;

// Shows the one import plan open at a time in its window and reports the plan's end to the
// application model exactly once: confirmed and applied, cancelled, the window closed (its
// close button, Escape), or replaced by the next plan. A failed confirm keeps the window open.
class ImportPlannerWindowController : public QObject, public ImportPlannerWindowService {
    Q_OBJECT

public:
    static constexpr int initialWidth = 860;
    static constexpr int initialHeight = 520;
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 420;
    static inline const QString frameName = QStringLiteral("OrsanImportPlannerWindow");

    struct Options {
        // Where the window's frame is kept; the process's standard user defaults when none.
        UserDefaults* defaults = nullptr;
        // Each window made is registered with it while it is open, when one is given.
        OrsanWindowPhotographer* photographer = nullptr;
        // The UI language the planner follows; the one kept in the defaults above when none.
        PublishedAppLanguage* language = nullptr;
    };

    explicit ImportPlannerWindowController(Options options, QObject* parent = nullptr);
    // Over the process's standard user defaults.
    ImportPlannerWindowController();
    ~ImportPlannerWindowController() override;

    void show(std::unique_ptr<ImportPlanModel> plan, int fileCount, AppLanguage language,
              Finish onFinish) override;
    ImportPlanModel* plan() const override { return m_plan; }
    bool confirm() override;
    void cancel() override { finish(/*applied=*/false); }
    bool dropFirstVersionIntoTimelineSlot(int index) override;

    // A proposed size, raised to the smallest the window allows.
    static QSize constrainedSize(QSize proposed);

    ImportPlannerWindow* window() const { return m_window; }
    ImportPlannerView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImportPlannerWindow* makeWindow(std::unique_ptr<ImportPlanModel> plan, int fileCount,
                                    AppLanguage language);
    void finish(bool applied);
    // Closes and lets go of the window without reporting anything.
    void dismissWindow();

    Options m_options;
    // The language read from the defaults, when none was given.
    std::unique_ptr<PublishedAppLanguage> m_ownLanguage;
    QPointer<ImportPlannerWindow> m_window;
    QPointer<ImportPlannerView> m_view;
    // Owned by the window, which outlives every view of it.
    QPointer<ImportPlanModel> m_plan;
    Finish m_onFinish;
};
