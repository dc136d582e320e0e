/*
 * Checks a display text before it is written. check_DisplayString walks the bytes, and at each
 * opening bracket it parses the argument the way scanf would, then looks for the closing bracket,
 * returning true on any error. displayTextBytes maps a QString to one byte per character.
 * displayTextRejected chains the length limit, that mapping and the syntax check.
 */
#include "params/DisplayString.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvix::params {
namespace {

constexpr std::size_t kSearchLimit = 100;  // a closing bracket must lie within the first 100 characters

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads "%u;%u;%u;%u;%u;%c" from s[pos..len) the way scanf does and returns the number of
// items read; the numbers land in `numbers`.
int scanArgument(const std::uint8_t* s, std::size_t len, std::size_t pos, std::array<std::uint32_t, 5>& numbers)
{
    int items = 0;
    for (int field = 0; field < 6; ++field) {
        if (field > 0) {
            if (pos >= len || s[pos] != ';')
                return items;
            ++pos;
        }
        // The sixth field is a %c: it takes any one character, blanks and semicolons included,
        // with no blank skipping, and stores nothing.
        if (field == 5) {
            if (pos >= len)
                return items;
            ++pos;
            return items + 1;
        }
        while (pos < len && isBlank(s[pos]))
            ++pos;
        bool negative = false;
        if (pos < len && (s[pos] == '+' || s[pos] == '-')) {
            negative = s[pos] == '-';
            ++pos;
        }
        if (pos >= len || s[pos] < '0' || s[pos] > '9')
            return items;
        // Converted as strtoul does on a 64-bit system (saturating), then stored in 32 bits.
        std::uint64_t value = 0;
        bool overflow = false;
        while (pos < len && s[pos] >= '0' && s[pos] <= '9') {
            const std::uint64_t digit = s[pos++] - '0';
            if (value > (UINT64_MAX - digit) / 10u)
                overflow = true;
            else
                value = value * 10u + digit;
        }
        // An overflow saturates whatever the sign, and a minus negates modulo 2^64. So "-1" is
        // stored as 0xFFFFFFFF and then fails the range check of the third or fourth number.
        if (overflow)
            value = UINT64_MAX;
        else if (negative)
            value = 0u - value;
        numbers[static_cast<std::size_t>(field)] = static_cast<std::uint32_t>(value);
        ++items;
    }
    return items;
}

bool startsWith(const std::uint8_t* s, std::size_t len, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return len >= n && std::memcmp(s, prefix, n) == 0;
}

}  // namespace

bool check_DisplayString(const std::uint8_t* s, std::size_t len)
{
    // Texts starting with either tag are accepted outright, without any bracket being checked.
    if (startsWith(s, len, "{ERRMSG}") || startsWith(s, len, "{ERRINF}"))
        return false;

    bool error = false;
    std::size_t i = 0;
    while (i < len) {
        if (s[i] != '{') {
            ++i;
            continue;
        }
        std::array<std::uint32_t, 5> numbers{};
        const int items = scanArgument(s, len, i + 1, numbers);
        // For example, "{1;2;3;4}" gives 4 items and "{1;2;3;4;5;x}" gives 6, while "{1;2;3;4;5}"
        // gives five items and is an error.
        if (items != 4 && items != 6)
            error = true;
        if (items >= 4 && (numbers[2] > 6 || numbers[3] > 13))
            error = true;

        std::size_t next = i + 1;
        // With i as the bracket's index, only brackets at index 97 or lower are followed up. Their
        // closing bracket must lie at index i+2 to 99, so a bracket closed at index 120 is an
        // error, as is another opening bracket before the closing one.
        if (i + 1 < kSearchLimit - 1) {  // an opening bracket from the 99th character on is not followed up
            bool found = false;
            const std::size_t end = len < kSearchLimit ? len : kSearchLimit;
            for (std::size_t j = i + 2; j < end; ++j) {
                if (s[j] == '{')
                    error = true;
                if (s[j] == '}') {
                    found = true;
                    next = j + 1;
                    break;
                }
            }
            // When no closing bracket is found, the scan resumes just after the opening bracket,
            // so later brackets are still checked.
            if (!found)
                error = true;
        }
        i = next;
    }
    return error;
}

std::optional<std::vector<std::uint8_t>> displayTextBytes(const QString& text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        // Each QChar is one UTF-16 unit, so a character outside the basic plane arrives as two
        // surrogates above 255 and is refused as well.
        if (c.unicode() > 255)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(c.unicode()));
    }
    return bytes;
}

bool displayTextRejected(const QString& text)
{
    // The length counts UTF-16 units; a text of 231 of them is rejected without any further check.
    if (static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength)
        return true;
    const auto bytes = displayTextBytes(text);
    return !bytes || check_DisplayString(bytes->data(), bytes->size());
}

}  // namespace kelvix::params
