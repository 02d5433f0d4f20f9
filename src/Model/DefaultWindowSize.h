#pragma once

#include <QString>
#include <array>
#include <optional>

// How the main window is sized for a movie: at the picture's pixel size, half or a quarter
// of it, at the size the user left it, or full screen. Stored under "DefaultWindowSize" as
// the case name.
enum class DefaultWindowSize { actual, half, quarter, rememberLast, fullScreen };

namespace DefaultWindowSizes {

constexpr std::array<DefaultWindowSize, 5> allCases = {
    DefaultWindowSize::actual, DefaultWindowSize::half, DefaultWindowSize::quarter,
    DefaultWindowSize::rememberLast, DefaultWindowSize::fullScreen};

// What applies where user defaults hold no value or an unknown text.
constexpr DefaultWindowSize fallback = DefaultWindowSize::rememberLast;

QString rawValue(DefaultWindowSize size);
// Exactly one of the five case names; anything else gives none.
std::optional<DefaultWindowSize> fromRawValue(const QString& text);

} // namespace DefaultWindowSizes
