#pragma once

#include "support/ScopedEnvironmentVariable.h"

#include <QTemporaryDir>
#include <optional>

// Makes both MIDI systems unavailable to this process for one scope, on any
// machine: an ALSA configuration that defines no sequencer (opening it fails
// with or without /dev/snd/seq), and a JACK server name that nobody runs, with
// automatic server start turned off. With alsaOnly, JACK is left as it was (a
// JackServerGuard's server).
class UnavailableMidiSystems {
public:
    enum class Scope { alsaOnly, alsaAndJack };
    explicit UnavailableMidiSystems(Scope scope = Scope::alsaAndJack);

private:
    QTemporaryDir m_directory;
    std::optional<ScopedEnvironmentVariable> m_alsaConfiguration;
    std::optional<ScopedEnvironmentVariable> m_jackServer;
    std::optional<ScopedEnvironmentVariable> m_jackNoStart;
};
