/*
 * Compiles the locale with localedef, loads it and switches this thread to it; state() tells how
 * far that got, and the destructor undoes the switch.
 */
#include "support/ScopedCommaLocale.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstring>

ScopedCommaLocale::ScopedCommaLocale(const QString& folder) {
    const QString locales = QDir(folder).filePath(QStringLiteral("locales"));
    QDir().mkpath(locales);
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), locales + QStringLiteral("/ru_RU.UTF-8")});
    if (!localedef.waitForFinished(60'000) || localedef.exitCode() != 0) {
        m_state = State::noCompiler;
        return;
    }
    // The C library looks for compiled locales in LOCPATH, which is needed only while newlocale()
    // loads.
    qputenv("LOCPATH", QFile::encodeName(locales));
    m_locale = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", static_cast<locale_t>(nullptr));
    qunsetenv("LOCPATH");
    if (m_locale == static_cast<locale_t>(nullptr)) {
        return;
    }
    m_previous = uselocale(m_locale);
    m_state = std::strcmp(localeconv()->decimal_point, ",") == 0 ? State::active : State::unusable;
}

ScopedCommaLocale::~ScopedCommaLocale() {
    // Without a loaded locale nothing was switched. The thread must leave the locale before it is
    // freed.
    if (m_locale != static_cast<locale_t>(nullptr)) {
        uselocale(m_previous);
        freelocale(m_locale);
    }
}
