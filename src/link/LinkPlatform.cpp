/*
 * Fills the missing pieces of a LinkPlatform with defaults: a real thread sleep, and one shared
 * seeded generator behind seed and random.
 */
#include "link/LinkPlatform.h"

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace kelvix::link {

LinkPlatform LinkPlatform::withDefaults(LinkPlatform given)
{
    if (!given.sleep)
        given.sleep = [](int ms) {
            // Zero or negative waits return at once.
            if (ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    // When only one of the pair is missing, both are replaced, so that seed always reseeds the
    // generator that random draws from.
    if (!given.seed || !given.random) {
        auto generator = std::make_shared<std::minstd_rand>(std::random_device{}());
        given.seed = [generator](std::uint32_t s) { generator->seed(s); };
        given.random = [generator] { return static_cast<std::uint32_t>((*generator)()); };
    }
    return given;
}

}  // namespace kelvix::link
