#pragma once

#include <QString>
#include <clocale>

// Makes the Russian locale, whose decimal separator is a comma, this thread's C library locale
// for the object's life, as a user's environment would through Qt. The locale is compiled into
// the given folder first, so the machine needs only the locale compiler and its sources.
class ScopedCommaLocale {
public:
    enum class State { active, noCompiler, unusable };

    explicit ScopedCommaLocale(const QString& folder);
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    State state() const { return m_state; }

private:
    State m_state = State::unusable;
    locale_t m_locale = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};
