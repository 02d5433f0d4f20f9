#pragma once

#include "Help/HelpBlock.h"
#include "Help/HelpCatalog.h"
#include "Help/HelpSection.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

// The help texts as the window and the menu read them: each language's section list and each
// file's blocks are read once and kept for the run; a help file edited on disk is read again
// only at the next start.
//
// A language whose sections cannot be listed keeps its failure text until it loads, and every
// request tries the disk again. The failure belongs to its language: a missing Russian folder
// does not hide valid English help. Without a help root every language fails alike.
class HelpLibrary : public QObject {
    Q_OBJECT
public:
    static inline const QString missingContentText =
        QStringLiteral("Help content is missing from this build.");

    explicit HelpLibrary(std::optional<HelpCatalog> catalog, QObject* parent = nullptr);

    const std::optional<HelpCatalog>& catalog() const { return m_catalog; }

    // The language's sections in display order; none when they cannot be listed.
    std::vector<HelpSection> sections(const QString& languageCode);
    // The section's blocks; none when its file cannot be read (remembered for the run).
    HelpBlocks blocks(const HelpSection& section);
    // What keeps the language's help from being shown: the missing root, or the language's
    // own last failure. English in every UI language.
    std::optional<QString> loadFailure(const QString& languageCode) const;

signals:
    void loadFailureChanged();

private:
    void setFailure(const QString& languageCode, const std::optional<QString>& failure);

    const std::optional<HelpCatalog> m_catalog;
    QHash<QString, std::vector<HelpSection>> m_sectionCache;
    QHash<QString, HelpBlocks> m_blockCache;
    QHash<QString, QString> m_failures;
};
