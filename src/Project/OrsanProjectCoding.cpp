/*
 * Converts JSON trees to file bytes, and dates to JSON strings and back through TimelineJson,
 * which holds the text form for both directions.
 */
#include "Project/OrsanProjectCoding.h"

#include "Timeline/TimelineJson.h"

std::expected<QByteArray, JsonEncodeError> OrsanProjectCoding::fileBytes(const JSONValue& tree) {
    auto text = tree.serialized(JSONValue::Format::pretty);
    if (!text) {
        return std::unexpected(text.error());
    }
    return QByteArray::fromStdString(*text);
}

JSONValue OrsanProjectCoding::tree(const QDateTime& date) {
    return JSONValue::string(TimelineJson::iso8601Text(date).toStdString());
}

std::optional<QDateTime> OrsanProjectCoding::date(const JSONValue& tree) {
    const std::string* text = tree.stringValue();
    if (text == nullptr) {
        // A value that is not a string gives none rather than an error; decodeCurrent then falls
        // back to the current time.
        return std::nullopt;
    }
    return TimelineJson::dateFromIso8601(QString::fromStdString(*text));
}
