#pragma once

#include "Model/HostWindow.h"

#include <QSizeF>
#include <optional>
#include <vector>

// A main window the test scripts: a screen of its choosing (or none), its pixels per point, and
// a full screen that is entered at once but left only when the test says so, as a desktop
// finishes the animation later. It records every content size it was given and counts how often
// it was asked to change its full screen and to keep its frame on the screen.
class ScriptedHostWindow final : public HostWindow {
    Q_OBJECT
public:
    explicit ScriptedHostWindow(QSizeF contentSize = QSizeF(1100, 700), QObject* parent = nullptr);

    Level level() const override { return m_level; }
    void setLevel(Level level) override;
    bool isFullScreen() const override { return m_isFullScreen; }
    void toggleFullScreen() override;
    QSizeF contentSize() const override { return m_contentSize; }
    void setContentSize(QSizeF size) override;
    std::optional<QSizeF> maximumContentSize() const override { return m_maximumContentSize; }
    double devicePixelRatio() const override { return m_devicePixelRatio; }
    void constrainFrameToScreen() override { ++m_frameConstraints; }
    Qt::Orientations axesHeldByDesktop() const override { return m_heldAxes; }

    // The screen: none means the window is on no screen and there is none at all.
    void setMaximumContentSize(std::optional<QSizeF> size) { m_maximumContentSize = size; }
    void setDevicePixelRatio(double ratio) { m_devicePixelRatio = ratio; }
    // As if the user had put the window into full screen.
    void enterFullScreen() { m_isFullScreen = true; }
    // Finishes leaving full screen when it was asked for, and says so.
    void finishLeavingFullScreen();
    // The user lets go of the window's edge at this size.
    void endLiveResize(QSizeF size);
    // As if the desktop held the window's size along these axes (maximised, tiled).
    void setHeldAxes(Qt::Orientations axes) { m_heldAxes = axes; }

    const std::vector<QSizeF>& contentSizesSet() const { return m_contentSizesSet; }
    const std::vector<Level>& levelsSet() const { return m_levelsSet; }
    int fullScreenToggles() const { return m_fullScreenToggles; }
    int frameConstraints() const { return m_frameConstraints; }
    // How many connections each notification has.
    int liveResizeRegistrations() const;
    int fullScreenExitRegistrations() const;

private:
    Level m_level = Level::normal;
    bool m_isFullScreen = false;
    bool m_isLeavingFullScreen = false;
    QSizeF m_contentSize;
    std::optional<QSizeF> m_maximumContentSize = QSizeF(1512, 949);
    double m_devicePixelRatio = 1.0;
    std::vector<QSizeF> m_contentSizesSet;
    std::vector<Level> m_levelsSet;
    int m_fullScreenToggles = 0;
    int m_frameConstraints = 0;
    Qt::Orientations m_heldAxes;
};
