#pragma once

#include <QUrl>
#include <QUuid>

// How an import plan keeps its files readable: one hold per planned file, keyed by the row,
// from the planner's opening until the file drops out or the planner finishes.
class ImportFileAccessHolding {
public:
    virtual ~ImportFileAccessHolding() = default;

    // Drops any earlier hold of the row first.
    virtual void beginAccess(const QUrl& url, const QUuid& rowID) = 0;
    virtual void endAccess(const QUuid& rowID) = 0;
    virtual void endAllAccess() = 0;
};
