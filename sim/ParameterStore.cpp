/*
 * Numeric parameters are kept as raw 32-bit patterns in one map and read as float or signed
 * integer only when limits are checked. A write through set is checked in order for existence,
 * permission and range. force checks only existence. Byte strings live in a second map under the
 * same identifier and instance key. Their values are cut to the capacity when added and written in
 * chunks by offset.
 */
#include "ParameterStore.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvix::sim {

// The limits and the value are stored as exact float bit patterns, so withinLimits reads back
// exactly the floats given here.
Parameter floatParameter(std::uint32_t id, std::uint8_t instance, float min, float max, float value, bool writable)
{
    return {id,
            instance,
            ParType::Float,
            std::bit_cast<std::uint32_t>(min),
            std::bit_cast<std::uint32_t>(max),
            std::bit_cast<std::uint32_t>(value),
            writable};
}

// Negative numbers wrap into the unsigned fields: -1 is stored as 0xFFFFFFFF, and withinLimits
// reads it back as -1.
Parameter intParameter(std::uint32_t id, std::uint8_t instance, std::int32_t min, std::int32_t max, std::int32_t value,
                       bool writable)
{
    return {id,
            instance,
            ParType::Int,
            static_cast<std::uint32_t>(min),
            static_cast<std::uint32_t>(max),
            static_cast<std::uint32_t>(value),
            writable};
}

void ParameterStore::addParameter(const Parameter& parameter)
{
    // The key puts the identifier above an 8-bit instance, so key(0x00020004, 2) is 0x02000402 and
    // instances 1 and 2 of one identifier never collide. operator[] overwrites an entry that
    // already exists.
    numeric_[key(parameter.id, parameter.instance)] = parameter;
}

const Parameter* ParameterStore::find(std::uint32_t id, std::uint8_t instance) const
{
    const auto it = numeric_.find(key(id, instance));
    // A std::map node does not move, so the pointer stays usable while the entry exists. It shows
    // later writes through set or force.
    return it == numeric_.end() ? nullptr : &it->second;
}

bool ParameterStore::withinLimits(const Parameter& p, std::uint32_t raw)
{
    if (p.type == ParType::Float) {
        // Any comparison with NaN is false, and NaN is also rejected outright, so NaN never
        // passes.
        const float v = std::bit_cast<float>(raw);
        return !std::isnan(v) && v >= std::bit_cast<float>(p.min) && v <= std::bit_cast<float>(p.max);
    }
    // The comparison is signed, so a minimum of -10, stored as 0xFFFFFFF6, still lies below 5.
    const auto v = static_cast<std::int32_t>(raw);
    return v >= static_cast<std::int32_t>(p.min) && v <= static_cast<std::int32_t>(p.max);
}

SetResult ParameterStore::set(std::uint32_t id, std::uint8_t instance, std::uint32_t raw)
{
    const auto it = numeric_.find(key(id, instance));
    // Unknown is reported before read-only, and read-only before out of range. On any failure the
    // stored value is left as it was.
    if (it == numeric_.end())
        return SetResult::NotAvailable;
    if (!it->second.writable)
        return SetResult::ReadOnly;
    if (!withinLimits(it->second, raw))
        return SetResult::OutOfRange;
    it->second.value = raw;
    return SetResult::Ok;
}

bool ParameterStore::force(std::uint32_t id, std::uint8_t instance, std::uint32_t raw)
{
    const auto it = numeric_.find(key(id, instance));
    // force never creates an entry, so it fails only for an identifier and instance that were
    // never added.
    if (it == numeric_.end())
        return false;
    it->second.value = raw;
    return true;
}

void ParameterStore::addBytes(std::uint32_t id, std::uint8_t instance, std::string_view initial, std::size_t capacity)
{
    ByteValue& v = bytes_[key(id, instance)];
    v.capacity = capacity;
    // The start text is cut to the capacity: "Hello" with capacity 3 keeps "Hel", and capacity 0
    // keeps nothing.
    v.data.assign(initial.begin(), initial.begin() + static_cast<std::ptrdiff_t>(std::min(initial.size(), capacity)));
}

const std::vector<std::uint8_t>* ParameterStore::bytes(std::uint32_t id, std::uint8_t instance) const
{
    const auto it = bytes_.find(key(id, instance));
    return it == bytes_.end() ? nullptr : &it->second.data;
}

std::size_t ParameterStore::bytesCapacity(std::uint32_t id, std::uint8_t instance) const
{
    const auto it = bytes_.find(key(id, instance));
    // A missing entry and an entry with zero capacity both return 0. bytes() tells the two apart.
    return it == bytes_.end() ? 0 : it->second.capacity;
}

SetResult ParameterStore::setBytes(std::uint32_t id, std::uint8_t instance, std::size_t offset,
                                   const std::vector<std::uint8_t>& data)
{
    const auto it = bytes_.find(key(id, instance));
    if (it == bytes_.end())
        return SetResult::NotAvailable;
    ByteValue& v = it->second;
    // The free space is worked out only after offset is known to be within capacity, so the
    // subtraction cannot wrap. With capacity 10 and offset 8, a 3-byte chunk fails because 3 is
    // more than 2.
    if (offset > v.capacity || data.size() > v.capacity - offset)
        return SetResult::OutOfRange;
    // A write from offset 0 replaces the value; a later chunk extends it.
    v.data.resize(offset);
    // resize also pads with zero bytes when the offset lies past the current length. A short
    // offset drops the old tail: for a 5-byte value, a 1-byte write at offset 2 leaves 3 bytes.
    v.data.insert(v.data.end(), data.begin(), data.end());
    return SetResult::Ok;
}

}  // namespace kelvix::sim
