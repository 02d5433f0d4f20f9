#pragma once

#include "Overlay/OverlayPresetEntry.h"
#include "Platform/AppLanguage.h"
#include "UI/Settings/SettingToggle.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class SettingsService;
class QComboBox;
class SettingRow;
class SettingsSection;

// The Presets tab: applies a preset, saves the overlay settings in force as a preset file,
// renames or deletes a preset file, chooses the preset applied at every start, imports a preset
// file and shows the preset folder. The tab holds no presets of its own: it shows the settings
// service's list and names and changes them only through that service. Naming happens in a sheet, a
// dialog modal to the settings window, whose two toggles keep their state while the tab lives.
class OverlayPresetsSection : public QWidget {
    Q_OBJECT
public:
    // A modal open dialog for one preset file; none when cancelled.
    using FileChooser =
        std::function<std::optional<QString>(QWidget* parent, const QString& message)>;
    static FileChooser fileDialog();

    OverlayPresetsSection(SettingsService& settings, AppLanguage language,
                          FileChooser chooseFile = fileDialog(), QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);
    // Opens the Save Preset sheet with a free name proposed.
    void saveAs();
    // Opens the Rename Preset sheet with the current name.
    void rename();
    void importPreset();

    // The listed entry named like the current preset; none when there is none.
    std::optional<OverlayPresetEntry> selectedEntry() const;
    bool selectedIsEditable() const;

    SettingsSection* presetsSection() const { return m_presetsSection; }
    QComboBox* presetMenu() const { return m_preset; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* renameButton() const { return m_rename; }
    QComboBox* launchMenu() const { return m_launch; }
    SettingRow* launchRow() const { return m_launchRow; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* deleteButton() const { return m_delete; }

    // The open sheet and its parts; none while no sheet is open.
    QDialog* sheet() const { return m_sheet; }
    QLineEdit* sheetNameField() const { return m_sheetName; }
    QPushButton* sheetSaveButton() const { return m_sheetSave; }
    QPushButton* sheetCancelButton() const { return m_sheetCancel; }
    SettingToggle* sheetWaveformToggle() const { return m_sheetWaveform; }
    SettingToggle* sheetPictureToggle() const { return m_sheetPicture; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openSheet(bool showsSectionToggles, std::function<void()> commit);
    void updateTexts();
    void refresh();

    SettingsService& m_settings;
    AppLanguage m_language;
    FileChooser m_chooseFile;
    QString m_draftName;
    bool m_includesWaveform = false;
    bool m_includesPicture = false;

    SettingsSection* m_presetsSection;
    QComboBox* m_preset;
    SettingRow* m_presetRow;
    QPushButton* m_saveAs;
    QPushButton* m_rename;
    SettingRow* m_thisRow;
    QComboBox* m_launch;
    SettingRow* m_launchRow;
    SettingsSection* m_filesSection;
    QPushButton* m_import;
    QPushButton* m_reveal;
    SettingRow* m_filesRow;
    SettingsSection* m_removeSection;
    QPushButton* m_delete;
    SettingRow* m_deleteRow;

    QPointer<QDialog> m_sheet;
    QPointer<QLineEdit> m_sheetName;
    QPointer<QPushButton> m_sheetSave;
    QPointer<QPushButton> m_sheetCancel;
    QPointer<SettingToggle> m_sheetWaveform;
    QPointer<SettingToggle> m_sheetPicture;
};
