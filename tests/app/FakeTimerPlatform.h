/*
 * Test timer platform: queryCaps returns whatever caps holds (std::nullopt to report none), and
 * each beginPeriod and endPeriod call appends its milliseconds to begun or ended, in call order.
 */
#pragma once

#include "app/TimerResolution.h"

#include <vector>

namespace kelvix::test {

class FakeTimerPlatform : public app::TimerPlatform {
public:
    std::optional<app::TimerCaps> caps = app::TimerCaps{1, 1000000};
    std::vector<std::uint32_t> begun, ended;

    std::optional<app::TimerCaps> queryCaps() override { return caps; }
    void beginPeriod(std::uint32_t ms) override { begun.push_back(ms); }
    void endPeriod(std::uint32_t ms) override { ended.push_back(ms); }
};

}  // namespace kelvix::test
