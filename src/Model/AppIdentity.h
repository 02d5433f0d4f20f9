#pragma once

#include "Model/BundleInfo.h"
#include "Platform/AppLanguage.h"

#include <QString>
#include <QUrl>
#include <optional>

// How the application names itself and where its maker can be reached: the build's table
// of name, version and build number, the about window's version text, the support mail
// link and the maker's website and messenger links with the labels they are shown by.
struct AppIdentity {
    AppIdentity() = delete;

    // The maker's website and messenger contact, made once.
    static const QUrl& website();
    static const QUrl& telegram();
    // Where support mail goes.
    static QString supportAddress();

    // The table's text under the key (BundleInfo::string).
    static std::optional<QString> infoString(const QString& key,
                                             const BundleInfo& info = BundleInfo::main());
    // "Version 1.4 (b57)" / "Версия 1.4 (b57)"; "—" stands for a version or build number
    // the table lacks.
    static QString versionSummary(AppLanguage language,
                                  const BundleInfo& info = BundleInfo::main());
    // A mail link to the support address whose subject names the version,
    // "Orsan 1.4 (b57)" with "—" for what the table lacks.
    static QUrl supportURL(const BundleInfo& info = BundleInfo::main());
    // The text a link is shown by: its host, followed by its path unless that is empty or
    // "/", both percent-encoded; a link without a host (a mail link) shows whole.
    static QString label(const QUrl& url);
};
