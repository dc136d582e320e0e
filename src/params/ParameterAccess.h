#pragma once
// The device's parameter commands as the binding engine, the special functions and the
// remote commands use them. Every function reports failure as true (or non-zero); the
// implementation over the link tears the link down on failure where the command set says so.

#include <array>
#include <cstdint>
#include <span>

namespace kelvix::params {

// Limits of one parameter as the device reports them.
struct sParLimits {
    std::uint8_t type = 255;  // 0 float, 1 signed integer, 255 none known; others unsupported
    std::uint32_t minimum = 0;  // bit pattern: int32 when type 1, float when type 0
    std::uint32_t maximum = 0;
};

inline constexpr std::uint8_t kParFloat = 0;
inline constexpr std::uint8_t kParInt = 1;
inline constexpr std::uint8_t kParNoLimits = 255;

struct ParRef {
    std::uint32_t id;
    std::uint32_t inst;
};

inline constexpr std::size_t kBigParSize = 232;
inline constexpr std::size_t kMaxBulkCount = 50;

class ParameterAccess {
public:
    virtual ~ParameterAccess() = default;

    // "?PR": the raw 32 bits of the value. On failure `value` is unchanged.
    virtual bool PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value) = 0;
    // "PS": the raw 32 bits (a float passes its bit pattern).
    virtual bool PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) = 0;
    // "?PL": type 255 on failure.
    virtual sParLimits PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) = 0;
    // "?PX": up to 50 values in the order of `refs`; `values` has refs.size() entries.
    // Only the query is sent here; what a failure means is the caller's decision.
    virtual bool PAR_GetMultiple(std::span<const ParRef> refs, std::span<std::int32_t> values) = 0;
    // "?VB": at most 232 bytes; `length` is the number of bytes copied into `value`.
    virtual bool BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::array<std::uint8_t, kBigParSize>& value,
                             std::uint32_t& length) = 0;
    // "VB": repeated while the device answers with an error answer, at most 501 times.
    virtual bool Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) = 0;
    // "?DS": 0 on success with the state in `Status`, 1 on failure.
    virtual std::int32_t GetDeviceStatus(std::int32_t& Status) = 0;
    // "RS" as a service set.
    virtual bool ResetTheDevice() = 0;
};

}  // namespace kelvix::params
