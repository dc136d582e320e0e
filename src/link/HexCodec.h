#pragma once
// Hexadecimal text encodings of the numbers inside frames and payloads, and a few small
// helpers kept with them.
//
// Readers take a text and a start position and read a fixed number of characters.
// "0"-"9", "A"-"F" and "a"-"f" count as their value; any other character, and any
// position past the end of the text, counts as 0 without an error.
//
// Writers produce upper-case digits, most significant first, and never add a terminator.
// Each has two forms: one writes at the start of a span and writes nothing (returning
// false) when the span is too short; the other appends to a string.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class QString;

namespace kelvix::link {

// --- readers ---
std::uint8_t HEXtoNr(char c);                                         // one digit, 0..15
std::uint8_t HEXtoChar(char high, char low);                          // two digits given separately
std::uint8_t HexToDigit(std::string_view text, std::size_t pos = 0);  // 1 digit
std::uint8_t HexToUc(std::string_view text, std::size_t pos = 0);     // 2 digits
std::uint32_t HexToUi(std::string_view text, std::size_t pos = 0);    // 4 digits
std::uint32_t HexToUl(std::string_view text, std::size_t pos = 0);    // 8 digits
float HexToFloat(std::string_view text, std::size_t pos = 0);         // 8 digits, IEEE-754 bits
// Reads n bytes (2 digits each) from text[pos...] into dest; never more than dest holds.
// Returns the number of bytes written.
std::size_t HexToUcArray(std::span<std::uint8_t> dest, std::string_view text, std::size_t n, std::size_t pos = 0);

// --- writers into a span (false and nothing written when the span is too short) ---
bool AddDigitHex(std::span<char> dest, std::uint8_t v);                       // 1 digit, v 0..15 (higher bits dropped)
bool AddUcHex(std::span<char> dest, std::uint8_t v);                          // 2 digits
bool AddUiHex(std::span<char> dest, std::uint32_t v);                         // 4 digits, low 16 bits of v
bool AddUlHex(std::span<char> dest, std::uint32_t v);                         // 8 digits
bool AddSlHex(std::span<char> dest, std::int32_t v);                          // 8 digits, two's complement
bool AddFloatHex(std::span<char> dest, float f);                              // 8 digits, IEEE-754 bit pattern
bool AddScArrayHex(std::span<char> dest, std::span<const std::uint8_t> src);  // 2 per byte

// --- writers appending to a string ---
void AddDigitHex(std::string& out, std::uint8_t v);
void AddUcHex(std::string& out, std::uint8_t v);
void AddUiHex(std::string& out, std::uint32_t v);
void AddUlHex(std::string& out, std::uint32_t v);
void AddSlHex(std::string& out, std::int32_t v);
void AddFloatHex(std::string& out, float f);
void AddScArrayHex(std::string& out, std::span<const std::uint8_t> src);

// --- helpers ---

// True when the first n characters of a and b are equal; false when either is shorter than n.
bool IsArrayEqual(std::size_t n, std::string_view a, std::string_view b);

// Rounds half up (towards +infinity) to 0..8 decimal places:
// floor(x * 10^digits + 0.5) / 10^digits. Digits outside 0..8 are taken as 0 or 8.
double Round(double x, int digits);

// Number of characters before the first NUL, or the whole span when it holds none.
std::size_t GetCharStrLength(std::span<const char> text);

// Converts user-interface text to 8-bit characters of the local code page and copies at
// most dest.size() - 1 of them, followed by a NUL. Returns the number of characters copied
// (without the NUL); an empty dest receives nothing.
std::size_t SysStrToCharStr(std::span<char> dest, const QString& text);

}  // namespace kelvix::link
