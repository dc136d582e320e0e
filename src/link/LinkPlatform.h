#pragma once
// The pieces of the platform the link waits and draws random numbers with. Tests replace them
// to control time and chance; the defaults sleep for real and use a seeded generator.

#include <cstdint>
#include <functional>

namespace kelvix::link {

struct LinkPlatform {
    std::function<void(int ms)> sleep;             // default: a real sleep of the thread
    std::function<void(std::uint32_t seed)> seed;  // default: reseeds the generator below
    std::function<std::uint32_t()> random;         // default: next number of a seeded generator

    // Fills every piece that is missing with its default.
    static LinkPlatform withDefaults(LinkPlatform given = {});
};

}  // namespace kelvix::link
