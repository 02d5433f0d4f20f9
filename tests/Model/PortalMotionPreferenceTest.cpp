/*
 * Exercises the motion preference against a scripted settings portal on a private bus daemon, so
 * no real desktop setting takes part. The portal and the preference sit on separately named
 * connections, and the fixture counts the preference's announcements. Readings and changes arrive
 * through the event loop, so a test first waits for the count to reach a number and then checks
 * the wish. The count is cumulative within a test, which is how a surplus announcement shows up.
 */
#include "Model/PortalMotionPreference.h"

#include "support/EventLoopWaiting.h"
#include "support/PrivateDBusDaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Settings = QMap<QString, QVariantMap>;

// The settings portal as the desktop offers it: ReadAll of the asked namespaces, and the
// SettingChanged signal on every change.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    // The map type has to be known to QtDBus before ReadAll can send it as a reply. If the service
    // name can't be taken, the object isn't registered either and the result is false.
    bool publish() {
        qDBusRegisterMetaType<Settings>();
        return m_bus.registerService(PortalMotionPreference::portalService) &&
               m_bus.registerObject(PortalMotionPreference::portalPath, this,
                                    QDBusConnection::ExportAllSlots);
    }

    // Stores the value before signalling, so a later ReadAll agrees with the signal. It signals
    // even when the value is unchanged, which lets a test send a repeat.
    void change(const QString& nameSpace, const QString& key, const QVariant& value) {
        settings[nameSpace][key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(PortalMotionPreference::portalPath,
                                                         PortalMotionPreference::settingsInterface,
                                                         QStringLiteral("SettingChanged"));
        // The wrapper sends the value as a D-Bus variant instead of a bare number or boolean.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    // Assigning this directly changes what ReadAll answers without sending a signal; change() does
    // both.
    Settings settings;
    QStringList askedNamespaces;

public slots:
    QMap<QString, QVariantMap> ReadAll(const QStringList& namespaces) {
        askedNamespaces = namespaces;
        Settings asked;
        for (const QString& nameSpace : namespaces) {
            // A namespace the portal doesn't have is left out of the reply, not returned as an
            // empty map.
            if (settings.contains(nameSpace)) {
                asked[nameSpace] = settings[nameSpace];
            }
        }
        return asked;
    }

private:
    QDBusConnection m_bus;
};

const QString appearance = PortalMotionPreference::appearanceNamespace;
const QString gnome = PortalMotionPreference::gnomeInterfaceNamespace;
const QString reducedMotion = PortalMotionPreference::reducedMotionKey;
const QString animations = PortalMotionPreference::gnomeAnimationsKey;

class PortalMotionPreferenceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a bus.
    void SetUp() override { ASSERT_TRUE(daemon.isRunning()); }

    FakeSettingsPortal& startPortal(const Settings& settings = {}) {
        portal = std::make_unique<FakeSettingsPortal>(daemon.connection(QStringLiteral("portal")));
        // Filled before publishing, because a preference already waiting on the bus may read as
        // soon as the service appears.
        portal->settings = settings;
        EXPECT_TRUE(portal->publish());
        return *portal;
    }

    // Made over the private bus; counts its announcements.
    PortalMotionPreference& makePreference() {
        preference =
            std::make_unique<PortalMotionPreference>(daemon.connection(QStringLiteral("app")));
        // Connected after construction, so the count relies on the first reading arriving later,
        // through the event loop.
        QObject::connect(preference.get(), &MotionPreference::changed, [this] { ++announced; });
        return *preference;
    }

    // Every reply the bus itself gave the application before now has reached it.
    void letTheBusAnswersArrive() {
        // The bus answers in order, so once this blocking call returns, its replies to earlier
        // calls on the same connection have been received too.
        const QDBusMessage ping =
            daemon.connection(QStringLiteral("app"))
                .call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
        // Hands over whatever was received but is still queued for objects in this thread.
        QCoreApplication::processEvents();
    }

    // Declared first and therefore destroyed last, after the portal and the preference that use
    // its connections.
    PrivateDBusDaemon daemon;
    std::unique_ptr<FakeSettingsPortal> portal;
    std::unique_ptr<PortalMotionPreference> preference;
    int announced = 0;
};

// The first reading: the standard key where offered, else GNOME's switch, else no wish.
TEST_F(PortalMotionPreferenceTest, TheFirstReadingTakesTheStandardKeyFirst) {
    // The presence of the standard key decides, not its value: with reducedMotion 0u and GNOME's
    // animations false, the wish is off. A value of 2u also counts as no wish.
    const struct {
        const char* name;
        Settings settings;
        bool reduced;
    } cases[] = {
        {"nothing offered", {}, false},
        {"reduced motion", {{appearance, {{reducedMotion, 1u}}}}, true},
        {"no preference", {{appearance, {{reducedMotion, 0u}}}}, false},
        {"a value unknown today", {{appearance, {{reducedMotion, 2u}}}}, false},
        {"GNOME without animations", {{gnome, {{animations, false}}}}, true},
        {"GNOME with animations", {{gnome, {{animations, true}}}}, false},
        {"the standard key over GNOME's",
         {{appearance, {{reducedMotion, 0u}}}, {gnome, {{animations, false}}}},
         false},
        {"the standard key with GNOME agreeing",
         {{appearance, {{reducedMotion, 1u}}}, {gnome, {{animations, false}}}},
         true},
        {"other appearance keys only",
         {{appearance, {{QStringLiteral("color-scheme"), 1u}}}},
         false},
    };
    FakeSettingsPortal& fake = startPortal();
    for (const auto& c : cases) {
        // Set before the preference is made, since each case tests a first reading and sends no
        // signal.
        fake.settings = c.settings;
        announced = 0;
        PortalMotionPreference& wish = makePreference();
        EXPECT_FALSE(wish.prefersReducedMotion()) << c.name;
        // The first reading is announced even when it leaves the wish off, as with nothing
        // offered.
        ASSERT_TRUE(waitUntil([&] { return announced == 1; })) << c.name;
        EXPECT_EQ(wish.prefersReducedMotion(), c.reduced) << c.name;
        EXPECT_EQ(fake.askedNamespaces, (QStringList{appearance, gnome})) << c.name;
    }
}

// Changes arrive live; only a change of the wish is announced.
TEST_F(PortalMotionPreferenceTest, ChangesOfTheDesktopAreFollowedLive) {
    FakeSettingsPortal& fake = startPortal();
    fake.settings = {{appearance, {{reducedMotion, 0u}}}, {gnome, {{animations, true}}}};
    PortalMotionPreference& wish = makePreference();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));

    fake.change(appearance, reducedMotion, 1u);
    ASSERT_TRUE(waitUntil([&] { return announced == 2; }));
    EXPECT_TRUE(wish.prefersReducedMotion());

    // Neither another key nor GNOME's switch outweighs the standard key; the next change of
    // the wish is the only one announced.
    fake.change(appearance, QStringLiteral("color-scheme"), 1u);
    fake.change(gnome, animations, true);
    fake.change(appearance, reducedMotion, 0u);
    // Two were announced before these three changes, so just the last one, turning the wish off,
    // may add to the count.
    ASSERT_TRUE(waitUntil([&] { return announced == 3; }));
    EXPECT_FALSE(wish.prefersReducedMotion());
    // Repeats the value already in force and must stay silent; the 1u after it brings the count to
    // 4.
    fake.change(appearance, reducedMotion, 0u);
    fake.change(appearance, reducedMotion, 1u);
    ASSERT_TRUE(waitUntil([&] { return announced == 4; }));
    EXPECT_TRUE(wish.prefersReducedMotion());
}

TEST_F(PortalMotionPreferenceTest, GnomesSwitchIsFollowedWhereTheStandardKeyIsMissing) {
    FakeSettingsPortal& fake = startPortal();
    fake.settings = {{gnome, {{animations, true}}}};
    PortalMotionPreference& wish = makePreference();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_FALSE(wish.prefersReducedMotion());

    // GNOME's switch has the opposite sense: animations off means reduced motion is wished for.
    fake.change(gnome, animations, false);
    ASSERT_TRUE(waitUntil([&] { return announced == 2; }));
    EXPECT_TRUE(wish.prefersReducedMotion());

    // Once the portal offers the standard key, it decides.
    fake.change(appearance, reducedMotion, 0u);
    // GNOME's switch still says false here, so the wish can turn off only because the standard key
    // outweighs it.
    ASSERT_TRUE(waitUntil([&] { return announced == 3; }));
    EXPECT_FALSE(wish.prefersReducedMotion());
}

// Without a portal the wish stays off, and making it does not wait for one. A portal that
// starts later is read as it appears, and heard from its first change.
TEST_F(PortalMotionPreferenceTest, WithoutAPortalTheWishIsOff) {
    PortalMotionPreference& wish = makePreference();
    // There is no announcement to wait for, so the bus's answers are flushed before checking that
    // nothing was announced.
    letTheBusAnswersArrive();
    EXPECT_FALSE(wish.prefersReducedMotion());
    EXPECT_EQ(announced, 0);

    FakeSettingsPortal& fake = startPortal({{appearance, {{reducedMotion, 1u}}}});
    // No change was signalled, so this announcement comes from reading the portal when it
    // appeared.
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_TRUE(wish.prefersReducedMotion());
    fake.change(appearance, reducedMotion, 0u);
    ASSERT_TRUE(waitUntil([&] { return announced == 2; }));
    EXPECT_FALSE(wish.prefersReducedMotion());
}

// Needs no fixture or daemon: the socket path doesn't exist, so the preference is given a
// connection that never opened.
TEST(PortalMotionPreference, WithoutABusTheWishIsOff) {
    PortalMotionPreference wish(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/orsan-bus"), QStringLiteral("no bus")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(wish.prefersReducedMotion());
    // QtDBus keeps a named connection registered until it is told to drop it.
    QDBusConnection::disconnectFromBus(QStringLiteral("no bus"));
}

} // namespace

#include "PortalMotionPreferenceTest.moc"
