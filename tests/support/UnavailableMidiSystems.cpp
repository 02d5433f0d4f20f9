/*
 * Points ALSA at an empty configuration file and, in the default scope, JACK at a server name
 * built from the process id.
 */
#include "support/UnavailableMidiSystems.h"

#include <QFile>
#include <unistd.h>

UnavailableMidiSystems::UnavailableMidiSystems(Scope scope) {
    QFile configuration(m_directory.filePath(QStringLiteral("asound.conf")));
    configuration.open(QIODevice::WriteOnly);
    configuration.close();
    m_alsaConfiguration.emplace("ALSA_CONFIG_PATH", configuration.fileName().toLocal8Bit());
    if (scope == Scope::alsaAndJack) {
        // The process id keeps test programs running in parallel from sharing a name.
        m_jackServer.emplace("JACK_DEFAULT_SERVER", "orsan-nobody-" + QByteArray::number(getpid()));
        m_jackNoStart.emplace("JACK_NO_START_SERVER", QByteArray("1"));
    }
}
