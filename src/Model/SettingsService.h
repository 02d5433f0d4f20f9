#pragma once

#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Navigator/PictureNavigatorSnap.h"
#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/OverlayPreset.h"
#include "Overlay/OverlayPresetStore.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Platform/AppLanguage.h"
#include "Platform/FileBookmark.h"
#include "Platform/PublishedAppLanguage.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/VideoAudioSettings.h"
#include "Project/ProjectSession.h"
#include "Waveform/WaveformModels.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class AppSettingsStore;
class ImageWatermarkController;
class OpenProjectState;
class TextWatermarkController;
class TimecodeOverlayController;
class UserDefaults;
class VideoPlayerEngine;
class WaveformFeatureController;

// The settings of the live work and the overlay presets: the picture adjustments, the movie's
// audio, the three overlays, the waveform band, the navigator's snap step, the diagnostics
// switch, and the presets that save and restore the overlays.
//
// Every change brings its value into range and keeps it: in the user defaults while no project
// is open, else in the open project, which is marked changed while the user defaults stay as
// they were. Last the value goes to the component that uses it.
//
// Main thread only.
class SettingsService : public QObject {
    Q_OBJECT
public:
    // The components whose settings these are; all must outlive the service.
    struct Components {
        VideoPlayerEngine& playerEngine;
        TimecodeOverlayController& timecodeOverlay;
        TextWatermarkController& textWatermark;
        ImageWatermarkController& imageWatermark;
        WaveformFeatureController& waveform;
        OverlayPresetStore& presetStore;
    };
    // Reads the settings this run starts with and hands the picture and audio settings to the
    // player. standardDefaults gets "DebugLoggingEnabled". While openProject says a project is
    // open, a changed setting marks it instead of going to the user defaults.
    SettingsService(AppSettingsStore& settingsStore, UserDefaults& standardDefaults,
                    OpenProjectState& openProject, Components components, ModelLog log,
                    FileBookmark::Calls bookmarkCalls,
                    std::function<void(const QString& path)> revealInFileManager,
                    QObject* parent = nullptr);
    ~SettingsService() override;

    const PictureAdjustments& pictureAdjustments() const { return m_pictureAdjustments; }
    const VideoAudioSettings& videoAudioSettings() const { return m_videoAudioSettings; }
    PictureNavigatorSnap pictureNavigatorSnap() const { return m_pictureNavigatorSnap; }
    // Mirrors "DebugLoggingEnabled".
    bool debugLoggingEnabled() const { return m_debugLoggingEnabled; }
    const std::optional<QString>& startupOverlayPresetName() const {
        return m_startupOverlayPresetName;
    }
    // The built-ins, then the preset files; listed again after every change of the folder.
    const std::vector<OverlayPresetEntry>& overlayPresets() const { return m_overlayPresets; }
    // The preset last saved or applied; it follows a rename and goes with a delete.
    const std::optional<QString>& currentOverlayPresetName() const {
        return m_currentOverlayPresetName;
    }

    // The settings a project saves besides its timeline, written into the session.
    void fillSession(ProjectSession& session) const;
    // Takes the settings of a session: the overlays, picture, audio, waveform and snap step,
    // each brought into range and handed to its component. Nothing is stored.
    void adopt(const ProjectSession& session);

    // The menu's diagnostics switch: the published value, the logger, "DebugLoggingEnabled"
    // in the standard store, and, when turned on, "Diagnostics enabled" as the first line.
    void setDebugLoggingEnabled(bool enabled);
    void setPictureNavigatorSnap(PictureNavigatorSnap snap);

    // An absent argument keeps its current value. The result is published and handed to the
    // player also when it equals the current adjustments.
    void updatePictureAdjustments(std::optional<double> brightness, std::optional<double> contrast,
                                  std::optional<double> saturation);
    void resetPictureAdjustments();
    void updateVideoAudioSettings(std::optional<bool> isEnabled, std::optional<bool> isMuted,
                                  std::optional<double> volume,
                                  std::optional<bool> playsDuringScrub);
    // The overlay operations apply the edit to a copy of the controller's settings and stop,
    // keeping and publishing nothing, when the normalised copy equals them.
    void updateTimecodeOverlaySettings(const std::function<void(TimecodeOverlaySettings&)>& edit);
    void setTimecodeOverlayEnabled(bool isEnabled);
    void setTimecodeOverlayStyle(TimecodeOverlayStyle style);
    void setTimecodeOverlayPosition(OverlayPosition position);
    void setTimecodeOverlayFontSize(double fontSize);
    void setTimecodeOverlayOpacity(double opacity);
    void updateImageWatermarkSettings(const std::function<void(ImageWatermarkSettings&)>& edit);
    // A chosen image turns the watermark on; its bytes travel with the settings up to
    // WatermarkImageSource::maximumEmbeddedBytes. A file of another type is refused through
    // the error alert and changes nothing.
    void setImageWatermarkFile(const QString& path);
    // Also turns the image watermark off.
    void clearImageWatermarkFile();
    // Leaving manual scaling for a fitted or filled image dims it to 0.15, unless the user has
    // set the opacity by hand.
    void setImageWatermarkScaleMode(WatermarkScaleMode mode);
    void setImageWatermarkOpacity(double opacity);
    void updateTextWatermarkSettings(const std::function<void(TextWatermarkSettings&)>& edit);
    // Each replaces one field of the waveform settings, bounds every number and keeps the
    // result even when it equals the current settings. The baseline snaps to its three
    // preferred heights first.
    void setWaveformEnabled(bool isEnabled);
    void setWaveformSpectralColorsEnabled(bool usesSpectralColors);
    void setWaveformOpacity(double opacity);
    void setWaveformHeight(double heightRatio);
    void setWaveformVisibleTimeRange(WaveformVisibleTimeRange range);
    void setWaveformVerticalPosition(double position);
    void setWaveformBackdropOpacity(double opacity);

    // --- overlay presets ---
    // The three overlay settings in force, with the waveform and picture when asked; none when
    // they cannot be written.
    std::optional<OverlayPreset> captureOverlayPreset(bool includesWaveform,
                                                      bool includesPicture) const;
    // Saves the current settings under the name (a file of that name is replaced); neither
    // applies the preset nor marks the project.
    void saveOverlayPreset(const QString& name, bool includesWaveform, bool includesPicture);
    // Lays the preset's sections over the settings in force, one by one; a section that fails
    // leaves its part alone and is named in the error alert.
    void applyOverlayPreset(const OverlayPresetEntry& entry);
    // Copies the file into the preset folder under a free name and applies it.
    void importOverlayPreset(const QString& path);
    void renameOverlayPreset(const OverlayPresetEntry& entry, const QString& name);
    // Moves the preset file to the Trash.
    void deleteOverlayPreset(const OverlayPresetEntry& entry);
    // The preset applied at launch, kept as "OverlayStartupPreset"; none removes the choice.
    void setStartupOverlayPresetName(const std::optional<QString>& name);
    // Lists the preset folder again, so that files added to it by hand are offered.
    void reloadOverlayPresets();
    // Shows the preset folder in the file manager, making it first when it is missing.
    void revealOverlayPresetFolder();
    // At start-up: the preset folder is listed and the start-up preset applied.
    void publishOverlayPresets();
    void applyStartupOverlayPresetIfRequested();

    // The UI language the views show: "ru" is Russian and every other stored text English;
    // with none stored, the default language. languageChanged tells its changes.
    AppLanguage language() const { return m_language.language(); }
    // The general settings' language choice, kept as "AppLanguage".
    void setLanguage(AppLanguage language) { m_language.setLanguage(language); }
    // The UI language as stored now ("AppLanguage"), for work that outlives a panel: an unknown
    // stored text gives the default language.
    AppLanguage currentLanguage() const { return m_language.workLanguage(); }
    // The same, for the windows of rooms that do not see the model.
    PublishedAppLanguage& publishedLanguage() { return m_language; }

signals:
    // A watermark image or a preset could not be taken: the message is shown in the main window.
    void errorRaised(const QString& message);
    void pictureAdjustmentsChanged(const PictureAdjustments& adjustments);
    void videoAudioSettingsChanged(const VideoAudioSettings& settings);
    void pictureNavigatorSnapChanged(PictureNavigatorSnap snap);
    void debugLoggingEnabledChanged(bool enabled);
    void overlayPresetsChanged(const std::vector<OverlayPresetEntry>& presets);
    void currentOverlayPresetNameChanged(const std::optional<QString>& name);
    void startupOverlayPresetNameChanged(const std::optional<QString>& name);
    void languageChanged(AppLanguage language);

private:
    // The last step of keeping a settings value: with no project open the store call runs,
    // else the project is marked changed.
    void storeOrMark(const std::function<void()>& store);
    void setWaveformSettings(const std::function<void(WaveformSettings&)>& edit);
    void apply(const OverlayPreset& preset, const std::optional<QString>& baseDirectory);
    // Picture adjustments already in range: published, kept and handed to the player.
    void applyPictureAdjustments(const PictureAdjustments& adjustments);

    AppSettingsStore& m_settingsStore;
    UserDefaults& m_standardDefaults;
    OpenProjectState& m_openProject;
    Components m_components;
    ModelLog m_log;
    FileBookmark::Calls m_bookmarkCalls;
    std::function<void(const QString& path)> m_revealInFileManager;

    PictureAdjustments m_pictureAdjustments;
    VideoAudioSettings m_videoAudioSettings;
    PictureNavigatorSnap m_pictureNavigatorSnap = PictureNavigatorSnaps::fallback;
    bool m_debugLoggingEnabled = false;
    std::optional<QString> m_startupOverlayPresetName;
    std::optional<QString> m_currentOverlayPresetName;
    std::vector<OverlayPresetEntry> m_overlayPresets;
    // The overlay settings of the live work, as a project saves them. The settings of the
    // timecode burn-in and of the two watermarks live in their controllers; the copies here are
    // not read.
    ProjectSession::OverlaySection m_overlaySettings;
    PublishedAppLanguage m_language;
};
