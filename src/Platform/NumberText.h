#pragma once

#include <QString>
#include <cstdint>

// Locale-independent number texts for logs, file names and user texts. Qt sets
// the C locale from the environment, so printf would write "0,350" under a
// Russian locale; these never do.
namespace NumberText {

// Like "%.Nf".
QString fixed(double value, int decimals);
// Like "%+.Nf".
QString signedFixed(double value, int decimals);
// Like "%0Nlld" (width counts the minus sign, as printf does).
QString zeroPadded(int64_t value, int width);

} // namespace NumberText
