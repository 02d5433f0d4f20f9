/*
 * Builds the line in one string: each field or run of words first has its separating space added,
 * then its text, and returns the line itself so that calls chain.
 */
#include "Diagnostics/LogLine.h"

LogLine::LogLine(const char* head)
    : m_text(QLatin1String(head)) {}

LogLine::LogLine(const QString& head)
    : m_text(head) {}

void LogLine::beginPart() {
    // An empty head counts as no head: no space is put before what follows.
    if (!m_text.isEmpty()) {
        m_text += QLatin1Char(' ');
    }
}

LogLine& LogLine::field(const char* key, const QString& value) {
    beginPart();
    m_text += QLatin1String(key);
    m_text += QLatin1Char('=');
    m_text += value;
    return *this;
}

LogLine& LogLine::field(const char* key, const char* value) {
    return field(key, QString(QLatin1String(value)));
}

LogLine& LogLine::words(const QString& text) {
    beginPart();
    m_text += text;
    return *this;
}

LogLine& LogLine::words(const char* text) {
    return words(QString(QLatin1String(text)));
}
