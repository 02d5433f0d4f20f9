/*
 * Renders a surface state as one line of text, with the payload in parentheses for the cases that
 * carry one.
 */
#include "Playback/VideoSurfaceState.h"

QString VideoSurfaceState::description() const {
    switch (kind) {
    case Kind::beforeStart:
        // A state filled in by hand may lack its timecode; the text is then "beforeStart()".
        return QStringLiteral("beforeStart(%1)")
            .arg(timecode ? timecode->description() : QString());
    case Kind::afterEnd:
        return QStringLiteral("afterEnd(%1)").arg(timecode ? timecode->description() : QString());
    case Kind::unsupported:
        return reason ? QStringLiteral("unsupported(%1)").arg(*reason)
                      : QStringLiteral("unsupported");
    case Kind::noVideo:
        return QStringLiteral("noVideo");
    case Kind::loading:
        return QStringLiteral("loading");
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::gap:
        return QStringLiteral("gap");
    case Kind::variableFrameRate:
        return QStringLiteral("variableFrameRate");
    }
    // Each case above returns, so only a value outside the enumerators gets here.
    return QString();
}
