#pragma once
// The device's error numbers in words: the program's vocabulary for device faults.

#include <QLocale>
#include <QString>

#include <cstdint>

namespace kelvix::params {

// The description of an error number; "..." for numbers without an entry.
QString GetErrorText(std::int32_t ErrorNumber);

// The description for the text shown as the current error number (regional format);
// a text that is no whole number counts as 0 ("No Error").
QString ErrorDescriptionOf(const QString& errorNumberText, const QLocale& locale);

}  // namespace kelvix::params
