#pragma once

#include "Help/HelpCatalogError.h"
#include "Help/HelpSection.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

// The help files of the application: a root folder "Help" with one folder per UI language ("en",
// "ru"), each holding one Markdown file per section ("<id>.md", titled by its first line "# …").
// Sections are listed in the order of their file names, so the names alone order them. The
// catalogue keeps nothing but its root and reads the disk afresh on every call.
class HelpCatalog {
public:
    explicit HelpCatalog(QString root)
        : m_root(std::move(root)) {}

    const QString& root() const { return m_root; }

    // The help root of this run: the installed resources ("share/orsan/Help" beside the
    // executable's "bin"), else a "Resources/Help" in the executable's folder or one of its
    // five nearest ancestors, which is where a build folder inside the source tree finds the
    // source's texts, else the texts of the source tree the program was built from, which is
    // where a build folder anywhere else finds them.
    static std::optional<QString> locateRoot();
    // The same for a given resource folder (none when unknown), executable folder and source
    // tree's help folder (none when unknown).
    static std::optional<QString> locateRoot(const std::optional<QString>& resourceFolder,
                                             const QString& applicationFolder,
                                             const std::optional<QString>& sourceTreeHelp = {});
    // The "Resources/Help" of the source tree this program was built from.
    static QString builtFromSourceTreeHelp();
    // "<prefix>/share/orsan" for an executable in "<prefix>/bin"; none elsewhere.
    static std::optional<QString> resourceFolder(const QString& applicationFolder);

    std::expected<QStringList, HelpCatalogError>
    sectionFileNames(const QString& languageCode) const;
    // One unreadable or untitled file fails the whole language.
    std::expected<std::vector<HelpSection>, HelpCatalogError>
    sections(const QString& languageCode) const;

    bool operator==(const HelpCatalog&) const = default;

private:
    static bool isHelpRoot(const QString& folder);

    QString m_root;
};
