#include "Import/ImportFileAccess.h"

#include <utility>

namespace {

QString pathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

} // namespace

ImportFileAccess::ImportFileAccess(FileBookmark::Calls calls)
    : m_calls(std::move(calls)) {}

ImportFileAccess::~ImportFileAccess() {
    for (const auto& [rowID, held] : m_held) {
        release(held);
    }
}

void ImportFileAccess::beginAccess(const QUrl& url, const QUuid& rowID) {
    endAccess(rowID);
    // A refusal is no error: a file outside any scope may still be readable. Such a hold is
    // kept but never stopped.
    const bool ownsScope = m_calls.startAccessing && m_calls.startAccessing(pathOf(url));
    m_held.emplace(rowID, Held{url, ownsScope});
}

void ImportFileAccess::endAccess(const QUuid& rowID) {
    const auto found = m_held.find(rowID);
    if (found == m_held.end()) {
        return;
    }
    const Held held = std::move(found->second);
    m_held.erase(found);
    release(held);
}

void ImportFileAccess::endAllAccess() {
    // Taken out first, so that a hold is never stopped twice.
    const std::map<QUuid, Held> all = std::exchange(m_held, {});
    for (const auto& [rowID, held] : all) {
        release(held);
    }
}

void ImportFileAccess::release(const Held& held) {
    if (held.ownsScope && m_calls.stopAccessing) {
        m_calls.stopAccessing(pathOf(held.url));
    }
}
