#pragma once
// Syntax check of a device display text: plain text with arguments
// "{Parameter ID;Instance;Fractional Points;Number of Digits[;Argument Type;Argument ID]}".

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvix::params {

// The longest display text the device stores (its byte-string parameter holds one more, the
// terminating zero).
inline constexpr std::size_t kMaxDisplayTextLength = 230;

// True when the text (single-byte characters, `maxLength` of them) has a syntax error.
bool check_DisplayString(const std::uint8_t* zoComDispString, std::size_t maxLength);

// A typed display text as the device's single-byte characters (code points 0 to 255, one
// byte each); nothing when a character does not fit in one byte.
std::optional<std::vector<std::uint8_t>> displayTextBytes(const QString& text);

// The whole check a typed display text gets before it may be written: too long, a character
// that does not fit in one byte, or a syntax error. Empty text is no error (nothing is written).
bool displayTextRejected(const QString& text);

}  // namespace kelvix::params
