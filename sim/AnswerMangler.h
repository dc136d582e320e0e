#pragma once
// Rewrites answer payloads into the malformed shapes a confused controller or a damaged
// gateway could send: cut short, reduced to a single character, hex digits replaced by other
// characters, or stretched up to the longest answer a frame can carry. The frame is built
// around the rewritten payload afterwards, so its CRC is right and the program's frame
// parser accepts it: only the decoders of the payloads see the damage.
//
// Which answers are hit, and how, follows a seeded pseudo-random sequence of its own (not
// the standard library's distributions), so a seed gives the same rewrites everywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvix::sim {

enum class Mangling : std::uint8_t {
    Truncated,  // a proper prefix of at least two characters
    Empty,      // as empty as an answer frame allows: its first character only
    NonHex,     // one to four characters replaced by characters that are no hex digits
    Overlong,   // the payload followed by hex digits, up to the longest answer payload
};

std::string_view manglingName(Mangling kind);

class AnswerMangler {
public:
    explicit AnswerMangler(std::uint64_t seed = 1) { reseed(seed); }

    // Starts the sequence anew.
    void reseed(std::uint64_t seed);

    // Rewrites `payload` with a chance of `percent` in 100 (0: never, 100: always); returns
    // the kind applied, or nullopt when the payload stays as it is. A kind that cannot
    // change this payload (a one-character answer cannot be cut) gives way to the next one.
    std::optional<Mangling> apply(std::string& payload, int percent);

    // Rewrites `payload` as `kind` would, or as the next kind that can change it.
    Mangling rewrite(std::string& payload, Mangling kind);

private:
    std::uint64_t next();
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

    std::uint64_t state_ = 0;
};

}  // namespace kelvix::sim
