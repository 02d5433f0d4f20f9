#pragma once

#include <QString>
#include <concepts>

// One diagnostics line: a head of words, then key=value fields, each after one space.
//   LogLine("anchor seek begin").field("reason", reason).field("frame", 12)
// reads "anchor seek begin reason=play-detected frame=12". Keys and literal texts are ASCII.
// Integers are written as plain decimal digits, which no locale changes; a Boolean or a
// fractional number has more than one fair spelling, so the caller writes it as text (the
// decimals differ from line to line).
class LogLine {
public:
    // A line of fields only: the first field has no space before it.
    LogLine() = default;
    explicit LogLine(const char* head);
    explicit LogLine(const QString& head);

    LogLine& field(const char* key, const QString& value);
    LogLine& field(const char* key, const char* value);
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) LogLine& field(const char* key, Integer value) {
        return field(key, QString::number(value));
    }
    LogLine& field(const char* key, bool value) = delete;
    LogLine& field(const char* key, double value) = delete;

    // Text as it stands after one space: more words, or fields that another part wrote.
    LogLine& words(const QString& text);
    LogLine& words(const char* text);

    const QString& text() const { return m_text; }
    // So that a line goes wherever a log takes text.
    operator QString() const { return m_text; }

private:
    void beginPart();

    QString m_text;
};
