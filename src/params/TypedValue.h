#pragma once
// A value typed into a numeric text box, turned into the device value it stands for: parsed
// in the user's regional format, scaled by the field's factor (integer parameters only, as an
// exact decimal quotient), rounded or cut to an integer, and clamped to the stored limits.
// Writing, validation colouring and settings dumps all use this one conversion; they differ
// only in the rounding (writes round half to even, the other two cut towards zero) and in
// what they do with the result.

#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"

#include <QString>

#include <cstdint>

namespace kelvix::params {

struct TypedValue {
    enum class Status : std::uint8_t {
        NoLimits,    // no limits stored, or an unsupported type: nothing to convert against
        NotANumber,  // empty, unparsable, or (integer) a quotient beyond 32 bits
        InLimits,    // `bits` is the typed value
        Clamped,     // the typed value lay outside the limits: `bits` is the limit that replaced it
    };
    Status status = Status::NotANumber;
    std::int32_t bits = 0;  // the device value: a signed integer, or a float's bit pattern

    bool hasValue() const { return status == Status::InLimits || status == Status::Clamped; }
};

// Clamps as the device does on a write: to the maximum first and then to the minimum, so with
// the minimum above the maximum the minimum wins. (NaN compares false and stays NaN.)
template <typename T>
constexpr T clampedAsDevice(T v, T min, T max)
{
    if (v > max)
        v = max;
    if (v < min)
        v = min;
    return v;
}

// The limits' type is looked at first: without usable limits the text is not even parsed.
TypedValue typedToDeviceValue(const QString& text, const sParLimits& limits, double factor, Rounding rounding,
                              const NumberFormat& format);

}  // namespace kelvix::params
