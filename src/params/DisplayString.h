#pragma once
// Syntax check of a device display text: plain text with arguments
// "{Parameter ID;Instance;Fractional Points;Number of Digits[;Argument Type;Argument ID]}".

#include <cstddef>
#include <cstdint>

namespace kelvix::params {

// True when the text (single-byte characters, `maxLength` of them) has a syntax error.
bool check_DisplayString(const std::uint8_t* zoComDispString, std::size_t maxLength);

}  // namespace kelvix::params
