/*
 * Checks the texts and links that AppIdentity derives from a table of bundle values, and the short
 * labels it gives to URLs. Two tests fill their own BundleInfo and pass it in, so their expected
 * texts do not depend on the build. A third leaves that argument out and so reads the table the
 * functions use by default.
 */
#include "Model/AppIdentity.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// An invalid QVariant leaves its key out of the table, while an empty string is valid and is
// stored, so a missing value and an empty one stay separate cases.
BundleInfo bundle(QVariant version, QVariant build) {
    BundleInfo info;
    info.values[BundleInfo::displayNameKey] = QStringLiteral("Orsan");
    if (version.isValid()) {
        info.values[BundleInfo::shortVersionKey] = version;
    }
    if (build.isValid()) {
        info.values[BundleInfo::versionKey] = build;
    }
    return info;
}

// Full decoding turns the percent-encoded spaces and dash of the link back into plain text, so it
// can be compared with a readable string.
QString subject(const QUrl& url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
}

} // namespace

TEST(AppIdentityTest, VersionTextsStandInADashForWhatTheTableLacks) {
    struct Case {
        const char* name;
        QVariant version;
        QVariant build;
        QString english;
        QString russian;
        QString subject;
    };
    // The last row holds a double and an int: they would print like the texts of the first row,
    // yet each gives a dash because its type is not text.
    const std::vector<Case> cases{
        {"both", "1.4", "57", "Version 1.4 (b57)", "Версия 1.4 (b57)", "Orsan 1.4 (b57)"},
        {"empty build", "1.4", "", "Version 1.4 (b—)", "Версия 1.4 (b—)", "Orsan 1.4 (b—)"},
        {"neither", QVariant(), QVariant(), "Version — (b—)", "Версия — (b—)", "Orsan — (b—)"},
        {"numbers are not texts", 1.4, 57, "Version — (b—)", "Версия — (b—)", "Orsan — (b—)"},
    };
    for (const Case& c : cases) {
        const BundleInfo info = bundle(c.version, c.build);
        EXPECT_EQ(AppIdentity::versionSummary(AppLanguage::english, info), c.english) << c.name;
        EXPECT_EQ(AppIdentity::versionSummary(AppLanguage::russian, info), c.russian) << c.name;
        const QUrl mail = AppIdentity::supportURL(info);
        EXPECT_EQ(mail.scheme(), "mailto") << c.name;
        EXPECT_EQ(mail.path(), AppIdentity::supportAddress()) << c.name;
        EXPECT_EQ(subject(mail), c.subject) << c.name;
    }
}

TEST(AppIdentityTest, InfoStringIsOnlyNonEmptyText) {
    BundleInfo info;
    info.values["text"] = QStringLiteral("Orsan");
    info.values["empty"] = QString();
    info.values["number"] = 57;
    info.values["flag"] = true;
    EXPECT_EQ(AppIdentity::infoString("text", info), QStringLiteral("Orsan"));
    EXPECT_EQ(AppIdentity::infoString("empty", info), std::nullopt);
    EXPECT_EQ(AppIdentity::infoString("number", info), std::nullopt);
    EXPECT_EQ(AppIdentity::infoString("flag", info), std::nullopt);
    EXPECT_EQ(AppIdentity::infoString("missing", info), std::nullopt);
}

TEST(AppIdentityTest, TheBuildsTableNamesTheApplicationAndItsVersion) {
    EXPECT_EQ(AppIdentity::infoString(BundleInfo::displayNameKey), QStringLiteral("Orsan"));
    const auto version = AppIdentity::infoString(BundleInfo::shortVersionKey);
    // Stops the test here when there is no version, since the lines below dereference it.
    ASSERT_TRUE(version.has_value());
    // Only the part up to "(b" is compared, so the build may be a number or the dash.
    EXPECT_TRUE(AppIdentity::versionSummary(AppLanguage::english)
                    .startsWith("Version " + *version + " (b"));
    EXPECT_TRUE(subject(AppIdentity::supportURL()).startsWith("Orsan " + *version + " (b"));
}

TEST(AppIdentityTest, LinksAreLabelledByHostAndPath) {
    struct Case {
        QString url;
        QString label;
    };
    // A path that is only a slash is dropped, a longer one keeps its trailing slash and its
    // percent-encoding, and a URL without a host is shown whole.
    const std::vector<Case> cases{
        {"https://www.example.invalid/", "www.example.invalid"},
        {"https://www.example.invalid", "www.example.invalid"},
        {"https://www.example.invalid/about", "www.example.invalid/about"},
        {"https://www.example.invalid/a%20b/", "www.example.invalid/a%20b/"},
        {"mailto:support@example.invalid", "mailto:support@example.invalid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppIdentity::label(QUrl(c.url)), c.label) << c.url.toStdString();
    }
    // The maker's links are placeholders that can never reach anybody.
    for (const QUrl& link : {AppIdentity::website(), AppIdentity::telegram()}) {
        EXPECT_TRUE(link.host().endsWith(".invalid")) << link.toString().toStdString();
    }
    EXPECT_TRUE(AppIdentity::supportAddress().endsWith("@example.invalid"));
    EXPECT_EQ(AppIdentity::label(AppIdentity::website()), "www.example.invalid/orsan");
}
