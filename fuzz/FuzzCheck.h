#pragma once
// Shared pieces of the fuzz targets: an invariant check that stops the run with a message
// (the fuzzer then keeps the input), and a reader that takes control bytes off the front
// of an input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kelvix::fuzz {

// Aborts when an invariant does not hold; a failure is a finding just as a crash is.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// Takes control bytes off the front of the input; the rest is the text under test.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, or 0 when the input is used up.
    std::uint8_t byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    std::uint16_t u16()
    {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | byte();
        return v;
    }
    // Up to `n` bytes as text.
    std::string_view take(std::size_t n)
    {
        const std::size_t k = n < size_ ? n : size_;
        const std::string_view text(reinterpret_cast<const char*>(data_), k);
        data_ += k;
        size_ -= k;
        return text;
    }
    std::string_view rest() { return take(size_); }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace kelvix::fuzz
