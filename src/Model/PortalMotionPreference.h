#pragma once

#include "Model/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <optional>

// The reduce-motion wish as the desktop portal's settings tell it: the standard
// "reduced-motion" of "org.freedesktop.appearance" where the portal offers it, else GNOME's
// "enable-animations" of "org.gnome.desktop.interface" being false. Followed live through the
// portal's SettingChanged signal. Off until the portal has answered, and off for good without
// a portal: the wish only ever takes animations away.
//
// The first reading is asked for without waiting, so that making the object never blocks the
// start of the application on a slow or missing portal; changed() announces its arrival.
class PortalMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface =
        QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString reducedMotionKey = QStringLiteral("reduced-motion");
    static inline const QString gnomeInterfaceNamespace =
        QStringLiteral("org.gnome.desktop.interface");
    static inline const QString gnomeAnimationsKey = QStringLiteral("enable-animations");

    // Over the session bus of the user by default.
    explicit PortalMotionPreference(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    ~PortalMotionPreference() override;

    bool prefersReducedMotion() const override { return m_prefersReducedMotion; }

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // Takes one setting's value; false when the key is none of the two.
    bool take(const QString& nameSpace, const QString& key, const QVariant& value);
    void decide(bool announceAlways);
    // Asks the portal for every setting of the two namespaces, without waiting.
    void readAll(bool announceAlways);

    QDBusConnection m_bus;
    // The standard key's reading, when the portal offers it.
    std::optional<bool> m_reducedMotion;
    // GNOME's animations switch, when the portal passes it on.
    std::optional<bool> m_animationsEnabled;
    bool m_prefersReducedMotion = false;
};
