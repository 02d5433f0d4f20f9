#pragma once

#include <QString>
#include <QUrl>
#include <vector>

// One run of a help text's inline markup: plain text, bold text, code, or a link that keeps the
// text as it appeared in the source beside its target.
struct HelpInline {
    enum class Kind { text, bold, code, link };

    Kind kind = Kind::text;
    QString text;
    // The target of a link; empty for the other kinds.
    QUrl url;

    static HelpInline plain(QString text) { return {Kind::text, std::move(text), {}}; }
    static HelpInline bold(QString text) { return {Kind::bold, std::move(text), {}}; }
    static HelpInline code(QString text) { return {Kind::code, std::move(text), {}}; }
    static HelpInline link(QString text, QUrl url) {
        return {Kind::link, std::move(text), std::move(url)};
    }

    bool operator==(const HelpInline&) const = default;
};

using HelpInlines = std::vector<HelpInline>;
