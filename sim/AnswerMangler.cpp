/*
 * Rewrites a payload string in place into one of four malformed shapes, drawing every choice from
 * the class's own splitmix64 sequence held in state_. apply first rolls whether to rewrite at all
 * and then draws a kind; rewrite steps through the kinds in enum order until canApply accepts one
 * for the payload's size, then edits the string. The same seed and the same calls give the same
 * rewrites.
 */
#include "AnswerMangler.h"

#include "link/FrameCodec.h"

#include <algorithm>

namespace kelvix::sim {

namespace {

constexpr std::size_t kMaxPayload = link::kMaxAnswerPayload;
// Printable, no hex digit, and none of the characters that start or end a frame.
constexpr std::string_view kNonHexCharacters = "GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz.-:?* ";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr int kKinds = 4;

// Each bound matches the resize its case in rewrite makes: Empty on a one-character payload would
// resize it to one character and leave it unchanged.
bool canApply(Mangling kind, std::size_t size)
{
    switch (kind) {
    case Mangling::Truncated: return size >= 3;  // two characters kept, at least one cut
    case Mangling::Empty: return size >= 2;
    case Mangling::NonHex: return size >= 1;
    case Mangling::Overlong: return size < kMaxPayload;
    }
    return false;
}

}  // namespace

std::string_view manglingName(Mangling kind)
{
    switch (kind) {
    case Mangling::Truncated: return "truncated";
    case Mangling::Empty: return "empty";
    case Mangling::NonHex: return "non-hex";
    case Mangling::Overlong: return "overlong";
    }
    return "?";
}

void AnswerMangler::reseed(std::uint64_t seed)
{
    state_ = seed;
}

// splitmix64: small, fast and the same on every platform.
std::uint64_t AnswerMangler::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::optional<Mangling> AnswerMangler::apply(std::string& payload, int percent)
{
    // These cases return before any draw, so the sequence does not advance.
    if (percent <= 0 || payload.empty())
        return std::nullopt;
    // The roll is drawn only for 1..99: with 30, draws 0..29 rewrite and 30..99 leave the payload
    // alone; 100 or more always rewrites.
    if (percent < 100 && below(100) >= static_cast<std::uint64_t>(percent))
        return std::nullopt;
    return rewrite(payload, static_cast<Mangling>(below(kKinds)));
}

Mangling AnswerMangler::rewrite(std::string& payload, Mangling kind)
{
    // A one-character payload asked for Truncated skips Truncated (needs 3) and Empty (needs 2)
    // and lands on NonHex.
    for (int tried = 0; tried < kKinds && !canApply(kind, payload.size()); ++tried)
        kind = static_cast<Mangling>((static_cast<int>(kind) + 1) % kKinds);

    const std::size_t size = payload.size();
    switch (kind) {
    case Mangling::Truncated:
        // For size 5, below(3) gives 0..2, so 2..4 characters are kept.
        payload.resize(2 + below(size - 2));  // 2 .. size-1 characters
        break;
    case Mangling::Empty: payload.resize(1); break;
    case Mangling::NonHex: {
        const std::size_t count = 1 + below(std::min<std::size_t>(size, 4));
        // The run must fit: size 6 with count 3 starts at 0..3.
        const std::size_t first = below(size - count + 1);
        for (std::size_t i = first; i < first + count; ++i) {
            char replacement = kNonHexCharacters[below(kNonHexCharacters.size())];
            // A payload may already hold that character; the swap makes every character of the run
            // change.
            if (replacement == payload[i])
                replacement = replacement == 'G' ? 'H' : 'G';
            payload[i] = replacement;
        }
        break;
    }
    case Mangling::Overlong: {
        // One in four goes to the very limit, where receive buffers end.
        const std::size_t length = below(4) == 0 ? kMaxPayload : size + 1 + below(kMaxPayload - size);
        // Otherwise the length is size+1 up to kMaxPayload, since below(kMaxPayload - size) yields
        // 0..kMaxPayload-size-1.
        while (payload.size() < length)
            payload += kHexDigits[below(kHexDigits.size())];
        break;
    }
    }
    // This can differ from the kind asked for when canApply made it give way.
    return kind;
}

}  // namespace kelvix::sim
