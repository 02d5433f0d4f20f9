#include "Model/PortalMotionPreference.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QVariantMap>

namespace {

using SettingsByNamespace = QMap<QString, QVariantMap>;

// Values may arrive wrapped in one more variant, as older portals send them.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection bus, QObject* parent)
    : MotionPreference(parent)
    , m_bus(std::move(bus)) {
    qDBusRegisterMetaType<SettingsByNamespace>();
    // The slot below is matched to the signal by its parameters' type names, which Qt knows
    // only once each type has been registered.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.isConnected()) {
        return;
    }
    // Listening before reading: a change made in between is heard; one made before the
    // reading is answered is in the answer.
    if (!m_bus.connect(portalService, portalPath, settingsInterface,
                       QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        qWarning("The desktop's changes of the reduce-motion wish cannot be followed: %s",
                 qPrintable(m_bus.lastError().message()));
    }

    // A portal that starts later is read as it appears: the bus may pass its first change on
    // before this connection has learnt the portal's new owner, and such a change is dropped.
    auto* appearance = new QDBusServiceWatcher(portalService, m_bus,
                                               QDBusServiceWatcher::WatchForRegistration, this);
    connect(appearance, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { readAll(/*announceAlways=*/false); });
    // Announced even when nothing changed: the first reading is in.
    readAll(/*announceAlways=*/true);
}

void PortalMotionPreference::readAll(bool announceAlways) {
    QDBusMessage readAll = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("ReadAll"));
    readAll << QStringList{appearanceNamespace, gnomeInterfaceNamespace};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readAll), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, announceAlways](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<SettingsByNamespace> reply = *finished;
                if (reply.isError()) {
                    return;
                }
                const SettingsByNamespace settings = reply.value();
                for (auto space = settings.cbegin(); space != settings.cend(); ++space) {
                    for (auto entry = space->cbegin(); entry != space->cend(); ++entry) {
                        take(space.key(), entry.key(), entry.value());
                    }
                }
                decide(announceAlways);
            });
}

PortalMotionPreference::~PortalMotionPreference() {
    if (m_bus.isConnected()) {
        m_bus.disconnect(portalService, portalPath, settingsInterface,
                         QStringLiteral("SettingChanged"), this,
                         SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

void PortalMotionPreference::settingChanged(const QString& nameSpace, const QString& key,
                                            const QDBusVariant& value) {
    if (take(nameSpace, key, value.variant())) {
        decide(/*announceAlways=*/false);
    }
}

bool PortalMotionPreference::take(const QString& nameSpace, const QString& key,
                                  const QVariant& value) {
    const QVariant plain = unwrapped(value);
    if (nameSpace == appearanceNamespace && key == reducedMotionKey) {
        // 1 asks for reduced motion; 0 and any value unknown today mean no preference.
        bool isNumber = false;
        const qulonglong number = plain.toULongLong(&isNumber);
        m_reducedMotion = isNumber && number == 1;
        return true;
    }
    if (nameSpace == gnomeInterfaceNamespace && key == gnomeAnimationsKey) {
        if (plain.metaType() == QMetaType::fromType<bool>()) {
            m_animationsEnabled = plain.toBool();
        } else {
            m_animationsEnabled.reset();
        }
        return true;
    }
    return false;
}

void PortalMotionPreference::decide(bool announceAlways) {
    bool reduced = false;
    if (m_reducedMotion) {
        reduced = *m_reducedMotion;
    } else if (m_animationsEnabled) {
        reduced = !*m_animationsEnabled;
    }
    if (reduced != m_prefersReducedMotion || announceAlways) {
        m_prefersReducedMotion = reduced;
        emit changed();
    }
}
