/*
 * Names the backends as text and supplies the opener that passes a request on to
 * RtMidiVirtualPort.
 */
#include "Platform/VirtualMidiPort.h"

#include "Platform/RtMidiVirtualPort.h"

VirtualMidiPort::~VirtualMidiPort() = default;

QString VirtualMidiPort::backendName(Backend backend) {
    switch (backend) {
    case Backend::alsa:
        return QStringLiteral("alsa");
    case Backend::jack:
        return QStringLiteral("jack");
    case Backend::loopback:
        return QStringLiteral("loopback");
    }
    return QString();
}

// The choice of backends is read from the environment at each open, not when the opener is made.
VirtualMidiPort::Opener VirtualMidiPort::systemOpener() {
    return [](const QString& portName, const QString& clientName, ReceiveFunction receive) {
        return RtMidiVirtualPort::open(portName, clientName, std::move(receive),
                                       RtMidiVirtualPort::backendsFromEnvironment());
    };
}
