#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

// The texts an enumeration is stored as, one per case: written from the case, read back only
// from the exact text (no other letter case, no white space). Where a reader has to be lenient
// (a value in user defaults falling back to a standard case), the caller says so with
// value_or on fromText; the table itself never guesses.
template <typename Enum>
struct EnumText {
    Enum value;
    std::string_view text;
};

template <typename Enum, std::size_t Count>
class EnumTextTable {
public:
    // `what` names the value in reading errors ("blend mode: unknown value \"x\"").
    // Each case and each text may stand only once: a table that repeats either is refused
    // while compiling, since the tables are constants.
    constexpr EnumTextTable(const char* what, const EnumText<Enum> (&entries)[Count])
        : m_what(what) {
        for (std::size_t i = 0; i < Count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (entries[j].value == entries[i].value || entries[j].text == entries[i].text) {
                    throw std::logic_error("an enumeration text table repeats a case or a text");
                }
            }
            m_entries[i] = entries[i];
        }
    }

    // The cases in table order.
    constexpr std::array<Enum, Count> cases() const {
        std::array<Enum, Count> values{};
        for (std::size_t i = 0; i < Count; ++i) {
            values[i] = m_entries[i].value;
        }
        return values;
    }

    // Empty for a value that is no case of the table.
    constexpr std::string_view textView(Enum value) const {
        for (const EnumText<Enum>& entry : m_entries) {
            if (entry.value == value) {
                return entry.text;
            }
        }
        return {};
    }

    QString text(Enum value) const {
        const std::string_view view = textView(value);
        return QString::fromLatin1(view.data(), static_cast<qsizetype>(view.size()));
    }

    constexpr std::optional<Enum> fromText(std::string_view text) const {
        for (const EnumText<Enum>& entry : m_entries) {
            if (entry.text == text) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    constexpr std::optional<Enum> fromText(const char* text) const {
        return fromText(std::string_view(text));
    }

    std::optional<Enum> fromText(const QString& text) const {
        for (const EnumText<Enum>& entry : m_entries) {
            if (text ==
                QLatin1String(entry.text.data(), static_cast<qsizetype>(entry.text.size()))) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    // The JSON form is the bare text.
    void write(nlohmann::json& json, Enum value) const;
    // Throws JsonDecodeError for a value that is not text, or not one of the table's texts.
    Enum read(const nlohmann::json& json) const;

private:
    const char* m_what;
    std::array<EnumText<Enum>, Count> m_entries{};
};

// The table of an enumeration, its size taken from the entries:
//     inline constexpr auto texts = enumTextTable<Mode>("mode", {{Mode::a, "a"}, {Mode::b, "b"}});
template <typename Enum, std::size_t Count>
constexpr EnumTextTable<Enum, Count> enumTextTable(const char* what,
                                                   const EnumText<Enum> (&entries)[Count]) {
    return EnumTextTable<Enum, Count>(what, entries);
}

// The JSON side, kept out of the template so that headers need only json_fwd.
namespace EnumTextJson {

void write(nlohmann::json& json, std::string_view text);
// The string held by the JSON value; throws JsonDecodeError "<what>: expected a string".
std::string_view text(const nlohmann::json& json, const char* what);
[[noreturn]] void refuseUnknown(const char* what, std::string_view text);

} // namespace EnumTextJson

template <typename Enum, std::size_t Count>
void EnumTextTable<Enum, Count>::write(nlohmann::json& json, Enum value) const {
    EnumTextJson::write(json, textView(value));
}

template <typename Enum, std::size_t Count>
Enum EnumTextTable<Enum, Count>::read(const nlohmann::json& json) const {
    const std::string_view text = EnumTextJson::text(json, m_what);
    if (const std::optional<Enum> value = fromText(text)) {
        return *value;
    }
    EnumTextJson::refuseUnknown(m_what, text);
}
