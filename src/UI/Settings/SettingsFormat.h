#pragma once

#include <QString>

// The short value texts at the trailing edge of a settings row. Whole numbers are rounded half
// away from zero; no text depends on the user's locale. A value that is not finite shows "—" in
// place of its number, and one too large for a 64-bit whole number is held at that range's end.
namespace SettingsFormat {

// 0.6 → "60 %"; a ratio that rounds to zero from below is "0 %".
QString percent(double value);
// Always signed: 0.25 → "+25 %", 0 and −0.004 → "+0 %".
QString signedPercent(double value);
// Font sizes in pixels, not scaled: 17.5 → "18 px".
QString points(double value);
// Fixed point with a "." and exactly `places` decimals: (0.3, 2) → "0.30".
QString decimal(double value, int places);

} // namespace SettingsFormat
