/*
 * Builds the preset tab's rows and passes user actions to the settings service, which owns the
 * presets. The widgets are not updated by the code that asks for a change: the service's three
 * signals, for the list, the current name and the startup name, lead to refresh(), which refills
 * both menus and enables Rename and Delete. Save as and Rename share openSheet(), which edits
 * m_draftName and runs the caller's commit function when Save is clicked. Fixed labels come from
 * updateTexts() but the menus' leading items from refresh(), so a language change needs both.
 */
#include "UI/Settings/OverlayPresetsSection.h"

#include "Model/SettingsService.h"
#include "Overlay/OverlayPresetStore.h"
#include "UI/Kit/ReturnKeyRule.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsMetrics.h"
#include "UI/Settings/SettingsSection.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Lays out one or two buttons, held at the leading edge by the stretch after them; second may be
// null. The returned widget has no parent yet, so the caller must give it an owner, here the
// SettingRow that takes it as content.
QWidget* buttonPair(QPushButton* first, QPushButton* second) {
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(first);
    if (second) {
        layout->addWidget(second);
    }
    layout->addStretch(1);
    return pair;
}

// A menu of the listed presets after one leading item that stands for "none" (the empty text),
// showing the chosen name, or the leading item when the name is none.
void fillMenu(QComboBox* menu, const std::optional<QString>& leading,
              const std::vector<OverlayPresetEntry>& presets,
              const std::optional<QString>& chosen) {
    // Clearing, adding the first item and selecting at the end all move the current index;
    // blocking the signals keeps listeners from taking the rebuild for a series of choices.
    const QSignalBlocker block(menu);
    menu->clear();
    if (leading) {
        menu->addItem(*leading, QString());
    }
    for (const OverlayPresetEntry& entry : presets) {
        menu->addItem(entry.name, entry.name);
    }
    // The lookup is by item data, not by label, so the translated leading text plays no part. For
    // a name that is not listed findData() gives -1, which leaves the menu with nothing selected.
    menu->setCurrentIndex(menu->findData(chosen.value_or(QString())));
}

} // namespace

// Returns a function and opens nothing itself; a new dialog is made on each call. exec() blocks
// until the user has answered, so the path can be returned directly.
OverlayPresetsSection::FileChooser OverlayPresetsSection::fileDialog() {
    return [](QWidget* parent, const QString& message) -> std::optional<QString> {
        QFileDialog dialog(parent);
        // Window modality blocks the parent's window and has nothing to act on without one, so a
        // call with no parent blocks the whole application instead.
        dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        dialog.setWindowTitle(message);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const QString extension = OverlayPresetStore::fileExtension;
        dialog.setNameFilter(
            QStringLiteral("Presets (*.%1 *.%2)").arg(extension, extension.toUpper()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front();
    };
}

// Members are initialised in the order the header declares them, where each button or menu stands
// before the row that wraps it; declaring a row above its control would hand on an uninitialised
// pointer. The settings service is held by reference and must outlive the tab.
OverlayPresetsSection::OverlayPresetsSection(SettingsService& settings, AppLanguage language,
                                             FileChooser chooseFile, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_language(language)
    , m_chooseFile(std::move(chooseFile))
    , m_presetsSection(new SettingsSection(QString()))
    , m_preset(new QComboBox)
    , m_presetRow(new SettingRow(QString(), m_preset))
    , m_saveAs(new QPushButton)
    , m_rename(new QPushButton)
    , m_thisRow(new SettingRow(QString(), buttonPair(m_saveAs, m_rename)))
    , m_launch(new QComboBox)
    , m_launchRow(new SettingRow(QString(), m_launch))
    , m_filesSection(new SettingsSection(QString()))
    , m_import(new QPushButton)
    , m_reveal(new QPushButton)
    , m_filesRow(new SettingRow(QString(), buttonPair(m_import, m_reveal)))
    , m_removeSection(new SettingsSection(QString()))
    , m_delete(new QPushButton)
    , m_deleteRow(new SettingRow(QString(), buttonPair(m_delete, nullptr))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_presetsSection);
    layout->addWidget(m_filesSection);
    layout->addWidget(m_removeSection);
    m_presetsSection->addRow(m_presetRow);
    m_presetsSection->addRow(m_thisRow);
    m_presetsSection->addRow(m_launchRow);
    m_filesSection->addRow(m_filesRow);
    m_removeSection->addRow(m_deleteRow);

    // activated is emitted for the user's choice and not for setCurrentIndex(), so refresh()
    // cannot apply a preset by selecting it.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        const QString name = m_preset->itemData(index).toString();
        for (const OverlayPresetEntry& entry : m_settings.overlayPresets()) {
            if (entry.name == name) {
                m_settings.applyOverlayPreset(entry);
                return;
            }
        }
        // "Custom" stands for no preset: choosing it changes nothing.
        refresh();
    });
    connect(m_launch, &QComboBox::activated, this, [this](int index) {
        const QString name = m_launch->itemData(index).toString();
        m_settings.setStartupOverlayPresetName(name.isEmpty() ? std::nullopt
                                                              : std::optional<QString>(name));
    });
    connect(m_saveAs, &QPushButton::clicked, this, &OverlayPresetsSection::saveAs);
    connect(m_rename, &QPushButton::clicked, this, &OverlayPresetsSection::rename);
    connect(m_import, &QPushButton::clicked, this, &OverlayPresetsSection::importPreset);
    connect(m_reveal, &QPushButton::clicked, &m_settings,
            &SettingsService::revealOverlayPresetFolder);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // selectedEntry() returns a copy, so the entry stays valid even if the service changes its
        // list during the deletion.
        if (const auto entry = selectedEntry()) {
            m_settings.deleteOverlayPreset(*entry);
        }
    });
    connect(&m_settings, &SettingsService::overlayPresetsChanged, this,
            &OverlayPresetsSection::refresh);
    connect(&m_settings, &SettingsService::currentOverlayPresetNameChanged, this,
            &OverlayPresetsSection::refresh);
    connect(&m_settings, &SettingsService::startupOverlayPresetNameChanged, this,
            &OverlayPresetsSection::refresh);
    updateTexts();
    refresh();
}

void OverlayPresetsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Files added to the folder by hand show up on the next visit.
    m_settings.reloadOverlayPresets();
}

void OverlayPresetsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    updateTexts();
    refresh();
}

// The current name and the list are separate values, so a name that no entry bears also gives
// none.
std::optional<OverlayPresetEntry> OverlayPresetsSection::selectedEntry() const {
    const std::optional<QString>& current = m_settings.currentOverlayPresetName();
    if (!current) {
        return std::nullopt;
    }
    for (const OverlayPresetEntry& entry : m_settings.overlayPresets()) {
        if (entry.name == *current) {
            return entry;
        }
    }
    return std::nullopt;
}

// Only an entry with a url counts as editable; refresh() enables Rename and Delete by this answer.
bool OverlayPresetsSection::selectedIsEditable() const {
    const auto entry = selectedEntry();
    return entry && entry->url.has_value();
}

void OverlayPresetsSection::saveAs() {
    QSet<QString> taken;
    for (const OverlayPresetEntry& entry : m_settings.overlayPresets()) {
        taken.insert(entry.name);
    }
    // The proposal starts from the current preset's name, or from "Preset" when there is none,
    // with all listed names passed as taken.
    m_draftName = OverlayPresetStore::uniqueName(
        m_settings.currentOverlayPresetName().value_or(QStringLiteral("Preset")), taken);
    // The function reads the members when Save is clicked, so it gets the edited name and the
    // toggles' latest state, not those at opening.
    openSheet(true, [this] {
        m_settings.saveOverlayPreset(m_draftName, m_includesWaveform, m_includesPicture);
    });
}

void OverlayPresetsSection::rename() {
    m_draftName = m_settings.currentOverlayPresetName().value_or(QString());
    // The entry is looked up when Save is clicked; if there is none by then, nothing is renamed.
    openSheet(false, [this] {
        if (const auto entry = selectedEntry()) {
            m_settings.renameOverlayPreset(*entry, m_draftName);
        }
    });
}

void OverlayPresetsSection::importPreset() {
    const QString message = m_language == AppLanguage::russian
                                ? QStringLiteral("Выберите пресет .orsanoverlay")
                                : QStringLiteral("Choose a .orsanoverlay preset");
    // The chooser comes from the constructor's caller and may be empty; calling an empty
    // std::function would throw.
    if (!m_chooseFile) {
        return;
    }
    const std::optional<QString> chosen = m_chooseFile(window(), message);
    if (chosen && !chosen->isEmpty()) {
        m_settings.importOverlayPreset(*chosen);
    }
}

// Builds a new dialog for each use. open() does not wait for the user, so the outcome arrives
// through the connections made here, and commit is run by the Save button alone. Without section
// toggles this is the rename form, and the toggle pointers stay null.
void OverlayPresetsSection::openSheet(bool showsSectionToggles, std::function<void()> commit) {
    if (m_sheet) {
        // reject() emits finished at once, so the old sheet's handler clears the stored pointers
        // before new ones are set. If this came after the toggles were stored, that handler would
        // wipe them too.
        m_sheet->reject();
    }
    const bool ru = m_language == AppLanguage::russian;
    const auto tr = [ru](const char* english, const char* russian) {
        return QString::fromUtf8(ru ? russian : english);
    };
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    WindowPlacement::keepOverParent(*sheet);
    sheet->setFixedWidth(320);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(showsSectionToggles ? tr("Save Preset", "Сохранить пресет")
                                                 : tr("Rename Preset", "Переименовать пресет"));
    title->setFont(SettingsMetrics::sectionTitleFont());
    title->setWordWrap(true);
    sheet->setWindowTitle(title->text());
    layout->addWidget(title);
    auto* name = new QLineEdit(m_draftName);
    layout->addWidget(new SettingRow(tr("Name", "Имя"), name));
    if (showsSectionToggles) {
        auto* waveform =
            new SettingToggle(tr("Include waveform settings", "Включить настройки волны"));
        // Each switch is written straight to its member, so Cancel does not take the choice back
        // and the next Save sheet opens with it.
        waveform->setChecked(m_includesWaveform);
        connect(waveform, &SettingToggle::toggled, this,
                [this](bool on) { m_includesWaveform = on; });
        auto* picture =
            new SettingToggle(tr("Include picture settings", "Включить настройки изображения"));
        picture->setChecked(m_includesPicture);
        connect(picture, &SettingToggle::toggled, this,
                [this](bool on) { m_includesPicture = on; });
        layout->addWidget(waveform);
        layout->addWidget(picture);
        m_sheetWaveform = waveform;
        m_sheetPicture = picture;
    }
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel", "Отмена"));
    auto* save = new QPushButton(tr("Save", "Сохранить"));
    // Push buttons in a dialog are auto-default, and one with focus takes over as the default
    // button; with this off, Save stays the default while Cancel has focus.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    ReturnKeyRule::guardDefaultButton(*sheet);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    const auto updateSave = [this, save] {
        // The test is on the sanitized name, so Save is also disabled for text of which
        // sanitized() leaves nothing, not just for an empty field.
        save->setEnabled(!OverlayPresetStore::sanitized(m_draftName).isEmpty());
    };
    connect(name, &QLineEdit::textChanged, this, [this, updateSave](const QString& text) {
        m_draftName = text;
        updateSave();
    });
    // The field got its text before textChanged was connected, so the button's first state has to
    // be set by hand.
    updateSave();
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    // The sheet closes whether the operation succeeded or not; a failure is the model's message.
    connect(save, &QPushButton::clicked, sheet, [sheet, commit = std::move(commit)] {
        commit();
        sheet->accept();
    });
    // A closed sheet is gone for the tab at once, though Qt deletes it a moment later.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the sheet still on record may clear the pointers; a late signal from an older one
        // leaves a newer sheet's alone.
        if (m_sheet == sheet) {
            m_sheet = nullptr;
            m_sheetName = nullptr;
            m_sheetSave = nullptr;
            m_sheetCancel = nullptr;
            m_sheetWaveform = nullptr;
            m_sheetPicture = nullptr;
        }
    });
    m_sheet = sheet;
    m_sheetName = name;
    m_sheetSave = save;
    m_sheetCancel = cancel;
    sheet->open();
    name->setFocus();
    name->selectAll();
}

void OverlayPresetsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    const auto tr = [ru](const char* english, const char* russian) {
        return QString::fromUtf8(ru ? russian : english);
    };
    m_presetsSection->setTitle(tr("Overlay Presets", "Пресеты overlay"));
    m_presetRow->setTitle(tr("Preset", "Пресет"));
    m_thisRow->setTitle(tr("This preset", "Этот пресет"));
    m_saveAs->setText(tr("Save as…", "Сохранить как…"));
    m_rename->setText(tr("Rename…", "Переименовать…"));
    m_launchRow->setTitle(tr("Apply on launch", "Применять при запуске"));
    m_launchRow->setFootnote(tr("The chosen preset is applied every time Orsan starts.",
                                "Выбранный пресет применяется при каждом запуске Orsan."));
    m_filesSection->setTitle(tr("Files", "Файлы"));
    m_filesRow->setTitle(tr("Preset files", "Файлы пресетов"));
    m_import->setText(tr("Import…", "Импортировать…"));
    m_reveal->setText(tr("Reveal in File Manager", "Показать в файловом менеджере"));
    m_removeSection->setTitle(tr("Remove", "Удаление"));
    m_deleteRow->setTitle(tr("Delete preset", "Удалить пресет"));
    m_deleteRow->setFootnote(
        tr("Deletes the selected preset file. The two built-in presets cannot be deleted.",
           "Удаляет файл выбранного пресета. Два встроенных пресета удалить нельзя."));
    m_delete->setText(tr("Delete", "Удалить"));
}

void OverlayPresetsSection::refresh() {
    const bool ru = m_language == AppLanguage::russian;
    const std::vector<OverlayPresetEntry>& presets = m_settings.overlayPresets();
    const std::optional<QString>& current = m_settings.currentOverlayPresetName();
    // With presets A and B and B current, the items are A, B and index 1 is shown. With no current
    // preset they are Custom, A, B and index 0 is shown, so Custom is offered only while it is
    // true.
    fillMenu(m_preset,
             current ? std::nullopt
                     : std::optional<QString>(ru ? QStringLiteral("Свои настройки")
                                                 : QStringLiteral("Custom")),
             presets, current);
    // This leading item is always present, since applying nothing is a real choice: with B as the
    // startup preset the items are Don't apply, A, B and index 2 is shown.
    fillMenu(m_launch, ru ? QStringLiteral("Не применять") : QStringLiteral("Don't apply"), presets,
             m_settings.startupOverlayPresetName());
    const bool editable = selectedIsEditable();
    m_rename->setEnabled(editable);
    m_delete->setEnabled(editable);
}
