#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <variant>

// Which font an overlay draws with: an installed font by PostScript name, or a
// font file the user picked, held as bookmark bytes. No source at all (an empty
// optional in the holder) means the system font.
struct OverlayFontSource {
    struct System {
        QString postScriptName;
        bool operator==(const System&) const = default;
    };
    struct File {
        QByteArray bookmark;
        bool operator==(const File&) const = default;
    };

    std::variant<System, File> source;

    static OverlayFontSource system(QString postScriptName) {
        return {System{std::move(postScriptName)}};
    }
    static OverlayFontSource file(QByteArray bookmark) { return {File{std::move(bookmark)}}; }

    const System* asSystem() const { return std::get_if<System>(&source); }
    const File* asFile() const { return std::get_if<File>(&source); }

    // The same case and the same name or the same bytes.
    bool operator==(const OverlayFontSource&) const = default;
};

// {"system": {"postScriptName": …}} or {"file": {"bookmark": Base64}}. Reading
// ignores other keys and needs exactly one of the two.
void to_json(nlohmann::json& json, const OverlayFontSource& source);
void from_json(const nlohmann::json& json, OverlayFontSource& source);

// The case index first, then the payload, so a name and bytes with the same
// spelling hash differently.
template <>
struct std::hash<OverlayFontSource> {
    size_t operator()(const OverlayFontSource& source) const noexcept;
};
