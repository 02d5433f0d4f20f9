#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>

class ImportPlanModel;
class PictureNavigatorStrip;

// The timeline as the plan would leave it, as a read-only navigator strip: the timeline's
// slots that receive nothing are dimmed. Without any slot it is an empty band of the strip's
// height.
class ImportPlannerStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int emptyBandHeight = 53;

    ImportPlannerStrip(ImportPlanModel& model, AppLanguage language, QWidget* parent = nullptr);

    void refresh();

    // Null while the preview has no slots.
    PictureNavigatorStrip* strip() const;
    QWidget& emptyBand() const { return *m_emptyBand; }

private:
    ImportPlanModel& m_model;
    AppLanguage m_language;
    PictureNavigatorStrip* m_strip = nullptr;
    QWidget* m_emptyBand = nullptr;
};
