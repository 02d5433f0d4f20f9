#pragma once

#include <QString>

// The C library's description of an errno value, in the two forms our texts use.
namespace SystemErrorText {

// English whatever the locale ("No such file or directory"), "error <number>" for a value the
// library does not describe: for descriptions that are English anyway.
QString english(int error);
// As strerror gives it, in the language of the user's locale.
QString localized(int error);

} // namespace SystemErrorText
