/*
 * Turns typed text into a TypedValue for the two supported limit types. Integer limits scale and
 * round the parsed double, float limits take the parsed float, and both clamp with clampedAsDevice
 * against limits stored as raw 32-bit patterns.
 */
#include "params/TypedValue.h"

#include <bit>

namespace kelvix::params {
namespace {

template <typename T>
TypedValue clamped(T v, T min, T max)
{
    const T c = clampedAsDevice(v, min, max);
    const auto status = c == v ? TypedValue::Status::InLimits : TypedValue::Status::Clamped;
    // The status compares the clamped value with the original, so a NaN float, which never equals
    // itself, reports Clamped.
    return {status, std::bit_cast<std::int32_t>(c)};
}

}  // namespace

TypedValue typedToDeviceValue(const QString& text, const sParLimits& limits, double factor, Rounding rounding,
                              const NumberFormat& format)
{
    if (limits.type == kParInt) {
        const auto typed = format.parseDouble(text);
        const auto scaled = typed ? scaledToInt32(*typed, factor, rounding) : std::nullopt;
        if (!scaled)
            return {TypedValue::Status::NotANumber};
        return clamped(*scaled, std::bit_cast<std::int32_t>(limits.minimum),
                       std::bit_cast<std::int32_t>(limits.maximum));
    }
    if (limits.type == kParFloat) {
        // Float parameters take the typed number itself: the factor is not applied.
        const auto typed = format.parseFloat(text);
        if (!typed)
            return {TypedValue::Status::NotANumber};
        return clamped(*typed, std::bit_cast<float>(limits.minimum), std::bit_cast<float>(limits.maximum));
    }
    return {TypedValue::Status::NoLimits};
}

}  // namespace kelvix::params
