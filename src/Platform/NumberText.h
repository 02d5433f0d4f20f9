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
// The shortest decimal that reads back as the same number, always with a digit after the
// point: 0.55, 1.8, 2.0, 23.976 (a float is read back as a float, so 23.976F stays 23.976).
QString shortestDecimal(double value);
QString shortestDecimal(float value);

} // namespace NumberText
