#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>

class PictureNavigatorPlayhead;
class PictureNavigatorStrip;
class SettingsService;
class TimelineEditorService;

// The picture navigator of the main window: one strip fed from the timeline editor's published
// state, the snap setting and the navigator playhead, whose clicks, picks and drags become the
// timeline editor's operations and its snap picks the settings'. It shows nothing while the
// timeline has no slots. The playhead runs only while the strip is shown and the window's chrome is
// meant to be visible.
//
// Main thread only.
class PictureNavigatorView : public QWidget {
    Q_OBJECT
public:
    PictureNavigatorView(TimelineEditorService& timelineEditor, SettingsService& settings,
                         PictureNavigatorPlayhead& playhead, bool isVisible, AppLanguage language,
                         QWidget* parent = nullptr);

    // Whether the navigator is meant to be visible now; it only drives the playhead.
    void setNavigatorVisible(bool visible);
    bool isNavigatorVisible() const { return m_isVisible; }
    void setLanguage(AppLanguage language);

    // Whether the strip is there, that is whether the timeline has slots.
    bool isStripShown() const { return m_isStripShown; }
    PictureNavigatorStrip& strip() const { return *m_strip; }

private:
    void refresh();

    TimelineEditorService& m_timelineEditor;
    SettingsService& m_settings;
    PictureNavigatorPlayhead& m_playhead;
    PictureNavigatorStrip* m_strip = nullptr;
    bool m_isVisible = false;
    AppLanguage m_language;
    bool m_isStripShown = false;
};
