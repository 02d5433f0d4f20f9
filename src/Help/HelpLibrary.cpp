/*
 * Serves section lists and parsed blocks from two hashes filled on first use, and keeps one
 * failure text per language. Lists come through the catalogue and are cached only on success,
 * while blocks are read straight from the section's path, which is also their key, so equal
 * identifiers in two languages do not collide.
 */
#include "Help/HelpLibrary.h"

#include "Help/HelpMarkdown.h"

#include <QFile>
#include <QStringDecoder>

HelpLibrary::HelpLibrary(std::optional<HelpCatalog> catalog, QObject* parent)
    : QObject(parent)
    , m_catalog(std::move(catalog)) {}

std::vector<HelpSection> HelpLibrary::sections(const QString& languageCode) {
    // An empty list is a hit too: a language folder without sections is read once.
    if (const auto cached = m_sectionCache.constFind(languageCode);
        cached != m_sectionCache.cend()) {
        return *cached;
    }
    if (!m_catalog) {
        return {};
    }
    auto listed = m_catalog->sections(languageCode);
    if (!listed) {
        setFailure(languageCode, listed.error().description());
        return {};
    }
    // Cached before the signal goes out, so a slot that asks for the sections again is answered
    // from the cache.
    m_sectionCache.insert(languageCode, *listed);
    setFailure(languageCode, std::nullopt);
    return *listed;
}

HelpBlocks HelpLibrary::blocks(const HelpSection& section) {
    if (const auto cached = m_blockCache.constFind(section.url); cached != m_blockCache.cend()) {
        return *cached;
    }
    if (!m_catalog) {
        return {};
    }
    HelpBlocks blocks;
    QFile file(section.url);
    if (file.open(QIODevice::ReadOnly)) {
        // Stateless: the decoder knows the input ends here, so a file cut inside a character is an
        // error rather than a character left waiting for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(file.readAll());
        if (!decoder.hasError() && file.error() == QFileDevice::NoError) {
            blocks = HelpMarkdown::parse(text);
        }
    }
    // Stored even when reading failed, which is what keeps the file from being opened again.
    m_blockCache.insert(section.url, blocks);
    return blocks;
}

std::optional<QString> HelpLibrary::loadFailure(const QString& languageCode) const {
    if (!m_catalog) {
        return missingContentText;
    }
    if (const auto failure = m_failures.constFind(languageCode); failure != m_failures.cend()) {
        return *failure;
    }
    return std::nullopt;
}

// Signals only when the stored text changes. A slot that retries a failing language and meets the
// same error therefore causes no further signal, and the calls end there.
void HelpLibrary::setFailure(const QString& languageCode, const std::optional<QString>& failure) {
    const auto current = m_failures.constFind(languageCode);
    if (failure) {
        if (current != m_failures.cend() && *current == *failure) {
            return;
        }
        m_failures.insert(languageCode, *failure);
    } else {
        if (current == m_failures.cend()) {
            return;
        }
        m_failures.remove(languageCode);
    }
    emit loadFailureChanged();
}
