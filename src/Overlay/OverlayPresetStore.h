#pragma once

#include "Overlay/OverlayPreset.h"
#include "Overlay/OverlayPresetEntry.h"
#include "Overlay/OverlayPresetFailure.h"
#include "Overlay/OverlayPresetPayload.h"

#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <vector>

// The user's overlay presets, one file each in one folder, and the two built-in presets that
// are not files. Every listing reads the folder afresh; nothing is cached.
class OverlayPresetStore {
public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // The presets every installation has, in listing order.
    enum class BuiltIn { standard, noOverlay };
    static constexpr BuiltIn builtIns[] = {BuiltIn::standard, BuiltIn::noOverlay};
    static QString name(BuiltIn builtIn);
    static OverlayPresetPayload payload(BuiltIn builtIn);

    static inline const QString fileExtension = QStringLiteral("orsanoverlay");

    // ~/.local/share/Orsan/Overlay Presets (the data folder the system names).
    static QString defaultDirectory();

    // The folder is not created here.
    explicit OverlayPresetStore(QString directory);

    const QString& directory() const { return m_directory; }
    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }

    std::expected<void, OverlayPresetFailure> ensureDirectoryExists() const;

    // The built-ins, then the files in the file manager's order; a file named like a built-in
    // takes its place. Never fails: a missing folder lists the built-ins only.
    std::vector<OverlayPresetEntry> listing() const;

    // Writes the preset under the sanitised name, replacing a file of that name; the path.
    std::expected<QString, OverlayPresetFailure> save(const OverlayPreset& preset,
                                                      const QString& name) const;
    std::expected<OverlayPreset, OverlayPresetFailure> load(const OverlayPresetEntry& entry) const;
    std::expected<OverlayPreset, OverlayPresetFailure> load(const QString& path) const;
    // Copies a preset file into the folder under a name not yet taken.
    std::expected<OverlayPresetEntry, OverlayPresetFailure> importPreset(const QString& path) const;
    std::expected<void, OverlayPresetFailure> rename(const OverlayPresetEntry& entry,
                                                     const QString& newName) const;
    // Moves the file to the Trash.
    std::expected<void, OverlayPresetFailure> remove(const OverlayPresetEntry& entry) const;

    // A typed name as a file name: characters no file name may hold become spaces, the ends
    // are trimmed; a name of nothing but spaces and full stops is empty.
    static QString sanitized(const QString& name);
    // The sanitised base ("Preset" when empty), else with " 2", " 3", … until not taken.
    static QString uniqueName(const QString& base, const QSet<QString>& taken);

private:
    QString pathFor(const QString& cleanName) const;
    void log(const QString& line) const;

    QString m_directory;
    DiagnosticLog m_diagnosticLog;
};
