#pragma once

#include "Import/ImportFileAccessHolding.h"
#include "Platform/FileBookmark.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <map>

// The scoped access of the files of one import, made afresh for each opening of the planner
// and used on the main thread only.
//
// Every scope it opens is stopped exactly once: when the row's hold is replaced, when the row
// or every row is let go, or when the holder itself goes.
class ImportFileAccess final : public ImportFileAccessHolding {
public:
    explicit ImportFileAccess(FileBookmark::Calls calls = FileBookmark::system());
    ~ImportFileAccess() override;
    ImportFileAccess(const ImportFileAccess&) = delete;
    ImportFileAccess& operator=(const ImportFileAccess&) = delete;

    void beginAccess(const QUrl& url, const QUuid& rowID) override;
    void endAccess(const QUuid& rowID) override;
    void endAllAccess() override;

    bool holds(const QUuid& rowID) const { return m_held.contains(rowID); }
    size_t heldCount() const { return m_held.size(); }

private:
    struct Held {
        QUrl url;
        // Only a scope that starting access actually opened is ever stopped.
        bool ownsScope = false;
    };

    void release(const Held& held);

    FileBookmark::Calls m_calls;
    std::map<QUuid, Held> m_held;
};
