/*
 * Builds the application's name and version table once, on first use, and looks up text in it.
 */
#include "Model/BundleInfo.h"

#include "Model/BundleInfoTable.h"

const BundleInfo& BundleInfo::main() {
    static const BundleInfo info{QVariantMap{
        {displayNameKey, QString::fromUtf8(BundleInfoTable::displayName)},
        {shortVersionKey, QString::fromUtf8(BundleInfoTable::shortVersion)},
        {versionKey, QString::fromUtf8(BundleInfoTable::buildNumber)},
    }};
    return info;
}

std::optional<QString> BundleInfo::string(const QString& key) const {
    const auto found = values.constFind(key);
    // The type is tested before converting, because toString() would also turn a number such as 3
    // into text.
    if (found == values.constEnd() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    QString text = found->toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}
