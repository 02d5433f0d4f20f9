#include "support/UnavailableMidiSystems.h"

#include <QFile>
#include <unistd.h>

UnavailableMidiSystems::UnavailableMidiSystems(Scope scope) {
    QFile configuration(directory_.filePath(QStringLiteral("asound.conf")));
    configuration.open(QIODevice::WriteOnly);
    configuration.close();
    alsaConfiguration_.emplace("ALSA_CONFIG_PATH", configuration.fileName().toLocal8Bit());
    if (scope == Scope::alsaAndJack) {
        jackServer_.emplace("JACK_DEFAULT_SERVER", "orsan-nobody-" + QByteArray::number(getpid()));
        jackNoStart_.emplace("JACK_NO_START_SERVER", QByteArray("1"));
    }
}
