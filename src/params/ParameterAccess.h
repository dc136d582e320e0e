#pragma once
// The device's parameter commands as the binding engine, the special functions and the
// remote commands use them. Results read the right way round: a read gives its value or
// nothing, a write or reset gives CommandResult::Done or CommandResult::Failed. The
// implementation over the link tears the link down on failure where the command set says so.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelvix::params {

// Limits of one parameter as the device reports them.
struct sParLimits {
    std::uint8_t type = 255;    // 0 float, 1 signed integer, 255 none known; others unsupported
    std::uint32_t minimum = 0;  // bit pattern: int32 when type 1, float when type 0
    std::uint32_t maximum = 0;

    friend bool operator==(const sParLimits&, const sParLimits&) = default;
};

inline constexpr std::uint8_t kParFloat = 0;
inline constexpr std::uint8_t kParInt = 1;
inline constexpr std::uint8_t kParNoLimits = 255;

struct ParRef {
    std::uint32_t id;
    std::uint32_t inst;
};

inline constexpr std::size_t kBigParSize = 232;   // bytes of a byte-string parameter ("?VB" / "VB")
inline constexpr std::size_t kMaxBulkCount = 50;  // values of one "?PX"

// The values of one "?PX", in the order of the request.
struct BulkValues {
    std::array<std::int32_t, kMaxBulkCount> values{};
    std::size_t count = 0;

    std::span<const std::int32_t> view() const { return std::span(values).first(count); }
};

// The bytes of a byte-string parameter (a display text): `length` of them are valid.
struct ParBytes {
    std::array<std::uint8_t, kBigParSize> bytes{};
    std::size_t length = 0;

    std::span<const std::uint8_t> view() const { return std::span(bytes).first(length); }
};

// Result of a command that returns no data.
enum class [[nodiscard]] CommandResult : std::uint8_t{Done, Failed};

class ParameterAccess {
public:
    virtual ~ParameterAccess() = default;

    // "?PR": the raw 32 bits of the value (a float gives its bit pattern).
    [[nodiscard]] virtual std::optional<std::int32_t> PAR_Get(std::uint32_t ParID, std::uint32_t Inst) = 0;
    // "PS": the raw 32 bits (a float passes its bit pattern).
    virtual CommandResult PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) = 0;
    // "?PL". A caller that needs a record on failure takes sParLimits{} (type 255).
    [[nodiscard]] virtual std::optional<sParLimits> PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) = 0;
    // "?PX": the values of the first 50 of `refs`, in their order. Only the query is sent
    // here; what a failure means is the caller's decision.
    [[nodiscard]] virtual std::optional<BulkValues> PAR_GetMultiple(std::span<const ParRef> refs) = 0;
    // "?VB": at most 232 bytes, from the low 16 bits of ParID. A failure only writes a trace line.
    [[nodiscard]] virtual std::optional<ParBytes> PAR_GetBytes(std::uint32_t ParID, std::uint32_t Inst) = 0;
    // "VB": repeated while the device answers with an error answer, at most 501 times.
    virtual CommandResult PAR_SetBytes(std::uint32_t ParID, std::uint32_t Inst,
                                       std::span<const std::uint8_t> value) = 0;
    // "?DS": the device state, 0..255.
    [[nodiscard]] virtual std::optional<std::uint8_t> GetDeviceStatus() = 0;
    // "RS" as a service set.
    virtual CommandResult ResetTheDevice() = 0;
};

}  // namespace kelvix::params
