#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

// What a drag inside a slot list carries: a whole slot or one version of a slot. The list keeps
// it in its own state; the desktop's drag carries only the identifier as plain text, beside a
// type of our own that names the list the drag began in.
struct SlotDragPayload {
    enum class Kind { slot, version };

    Kind kind = Kind::slot;
    QUuid id;

    static SlotDragPayload slot(const QUuid& id) { return {Kind::slot, id}; }
    static SlotDragPayload version(const QUuid& id) { return {Kind::version, id}; }

    bool isSlot() const { return kind == Kind::slot; }
    bool isVersion() const { return kind == Kind::version; }

    bool operator==(const SlotDragPayload&) const = default;

    // The type of our own that marks a drag begun in one of our lists.
    static inline const QString listMimeType = QStringLiteral("application/x-orsan-slot-drag");

    // The drag's data: the identifier's text as "text/plain", and the source list's token under
    // listMimeType.
    QMimeData* mimeData(const QUuid& sourceListToken) const;
    // The token of the list a drag began in; none for a drag from anywhere else.
    static std::optional<QUuid> sourceListToken(const QMimeData& data);
};
