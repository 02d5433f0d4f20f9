/*
 * Builds a drag's data and reads back the token of its source list; the payload's kind isn't
 * written, so only the list's state tells slot from version.
 */
#include "UI/SlotParts/SlotDragPayload.h"

#include "Platform/UuidText.h"

#include <QMimeData>

QMimeData* SlotDragPayload::mimeData(const QUuid& sourceListToken) const {
    auto* data = new QMimeData;
    data->setText(uuidText(id));
    data->setData(listMimeType, uuidText(sourceListToken).toUtf8());
    return data;
}

std::optional<QUuid> SlotDragPayload::sourceListToken(const QMimeData& data) {
    if (!data.hasFormat(listMimeType)) {
        return std::nullopt;
    }
    return uuidFromText(QString::fromUtf8(data.data(listMimeType)));
}
