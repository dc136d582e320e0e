// The display-format check, on the device's byte string and on a typed text.
//
// Invariants: text without an opening bracket is never an error; the typed-text check agrees
// with the byte check for every text that fits (and refuses every longer one); the check
// reads only the bytes it is given (the input is passed at its exact size).

#include "FuzzCheck.h"

#include "params/DisplayString.h"

#include <cstring>
#include <vector>

using namespace kelvix;
using kelvix::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const bool error = params::check_DisplayString(bytes.data(), bytes.size());
    if (std::memchr(data, '{', size) == nullptr)
        require(!error, "text without an argument is no error");

    const QString typed = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool rejected = params::displayTextRejected(typed);
    if (size > params::kMaxDisplayTextLength)
        require(rejected, "a text longer than the device stores is refused");
    else
        require(rejected == error, "the typed-text check agrees with the byte check");

    const auto back = params::displayTextBytes(typed);
    require(back && *back == bytes, "single-byte text converts back to its bytes");
    return 0;
}
