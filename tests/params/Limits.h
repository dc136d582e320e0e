#pragma once
// Device limits and value bits as the parameter tests write them.

#include "params/ParameterAccess.h"

#include <bit>
#include <cstdint>

namespace kelvix::params::test {

inline sParLimits intLimits(std::int32_t min, std::int32_t max)
{
    return {kParInt, static_cast<std::uint32_t>(min), static_cast<std::uint32_t>(max)};
}
inline sParLimits floatLimits(float min, float max)
{
    return {kParFloat, std::bit_cast<std::uint32_t>(min), std::bit_cast<std::uint32_t>(max)};
}
inline std::int32_t bitsOf(float f)
{
    return std::bit_cast<std::int32_t>(f);
}

}  // namespace kelvix::params::test
