// The payload commands the simulated controller serves. Each handler gets the characters
// after the mnemonic; a new command is a handler and a row of kCommands.

#include "SimDevice.h"

#include "link/HexCodec.h"

#include <algorithm>
#include <cctype>

namespace kelvix::sim {

namespace {

// Reads fixed-width hex fields in order; any non-hex character or a missing character
// marks the request malformed.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}

    // When fewer than digits characters remain, ok_ is cleared and the position jumps to the end,
    // so every later field also fails and remaining() becomes 0. A non-hex character also clears
    // ok_, but the position still advances, so later fields keep their offsets.
    std::uint32_t hex(std::size_t digits)
    {
        if (pos_ + digits > text_.size()) {
            ok_ = false;
            pos_ = text_.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = pos_; i < pos_ + digits; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text_[i])))
                ok_ = false;
            value = (value << 4) | link::HEXtoNr(text_[i]);
        }
        pos_ += digits;
        return value;
    }
    // Characters not yet consumed. Callers use this to check a length field against the text
    // before reading on.
    std::size_t remaining() const { return text_.size() - pos_; }
    // All fields read and nothing left over.
    bool complete() const { return ok_ && pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

std::string hex8(std::uint32_t v)
{
    std::string s;
    link::AddUlHex(s, v);
    return s;
}

// Identifier widths: the parameter commands ("?PR", "PS", "?PL", "?PX") carry 8 hex digits,
// the value commands ("?VR", "VS", "?VL", "?VM", "?VB", "VB") 4.
constexpr std::size_t kId32Digits = 8;
constexpr std::size_t kId16Digits = 4;

// Identifier and instance (2 digits), the start of every parameter and value request.
struct Address {
    std::uint32_t id;
    std::uint8_t instance;
};

// The identifier comes first, with 8 or 4 digits as the command needs, then the 2-digit instance.
Address readAddress(Fields& f, std::size_t idDigits)
{
    const std::uint32_t id = f.hex(idDigits);
    const auto instance = static_cast<std::uint8_t>(f.hex(2));
    return {id, instance};
}

// Answer payloads of the reading commands.
std::string valuePayload(const Parameter& p)
{
    return hex8(p.value);
}

// Type (2), minimum (8), maximum (8), the answer of the limit queries.
std::string limitsPayload(const Parameter& p)
{
    std::string s;
    link::AddUcHex(s, static_cast<std::uint8_t>(p.type));
    link::AddUlHex(s, p.min);
    link::AddUlHex(s, p.max);
    return s;
}

// Metadata: type (2), minimum (8), maximum (8), 12 reserved digits, current value (8).
std::string metaPayload(const Parameter& p)
{
    return limitsPayload(p) + std::string(12, '0') + hex8(p.value);
}

// SetResult::Ok never reaches here from its callers. It falls through to MalformedRequest only so
// that every path returns a value.
DeviceError toError(SetResult result)
{
    switch (result) {
    case SetResult::NotAvailable: return DeviceError::ParameterNotAvailable;
    case SetResult::ReadOnly: return DeviceError::ReadOnly;
    case SetResult::OutOfRange: return DeviceError::ValueOutOfRange;
    case SetResult::Ok: break;
    }
    return DeviceError::MalformedRequest;
}

// The most addresses one "?PX" request may name.
constexpr std::size_t kBulkMaxRecords = 50;
// The most bytes one "?VB" answer carries, whatever the request's maximum length.
constexpr std::size_t kBigValueMax = 232;

}  // namespace

std::span<const SimDevice::CommandRow> SimDevice::commandTable()
{
    // A function-local static, built once on first call. The returned span refers to it for the
    // rest of the program.
    static const CommandRow kCommands[] = {
        {"?IF", &SimDevice::cmdIdentification}, {"?VI", &SimDevice::cmdVersionInfo},
        {"?BI", &SimDevice::cmdBranchInfo},     {"CS", &SimDevice::cmdChangeSpeed},
        {"?PR", &SimDevice::cmdParRead},        {"PS", &SimDevice::cmdParSet},
        {"?PL", &SimDevice::cmdParLimits},      {"?PX", &SimDevice::cmdParBulk},
        {"?VR", &SimDevice::cmdValueRead},      {"VS", &SimDevice::cmdValueSet},
        {"?VL", &SimDevice::cmdValueLimits},    {"?VM", &SimDevice::cmdValueMeta},
        {"?VB", &SimDevice::cmdBigRead},        {"VB", &SimDevice::cmdBigSet},
        {"?DS", &SimDevice::cmdDeviceStatus},   {"?ID", &SimDevice::cmdUniqueId},
        {"RS", &SimDevice::cmdReset},           {"?LT", &SimDevice::cmdLookupTable},
        {"?RS", &SimDevice::cmdSampleRead},     {"?BC", &SimDevice::cmdBootControl},
        {"?BS", &SimDevice::cmdBootSend},       {"?SD", &SimDevice::cmdSettingsDownload},
    };
    return kCommands;
}

// Shared by the read commands: the address must be the whole argument, and payload formats the
// parameter it finds.
SimDevice::Outcome SimDevice::answerParameter(std::string_view args, std::size_t idDigits, const ParameterStore& store,
                                              ParameterPayload payload)
{
    Fields f(args);
    const Address a = readAddress(f, idDigits);
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    const Parameter* p = store.find(a.id, a.instance);
    if (!p)
        return refuse(DeviceError::ParameterNotAvailable);
    return answer(payload(*p));
}

// Shared by the write commands: address then an 8-digit value, and nothing else. The store judges
// availability, read-only status and range before anything changes.
SimDevice::Outcome SimDevice::setParameter(std::string_view args, std::size_t idDigits, ParameterStore& store,
                                           WriteReaction react, Clock::time_point now)
{
    Fields f(args);
    const Address a = readAddress(f, idDigits);
    const std::uint32_t value = f.hex(8);
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    const SetResult result = store.set(a.id, a.instance, value);
    if (result != SetResult::Ok)
        return refuse(toError(result));
    (this->*react)(a.id, a.instance, value, now);
    return ack();
}

SimDevice::Outcome SimDevice::cmdIdentification(std::string_view args, const Request&, Clock::time_point)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    // An empty identification is answered as a single space, so the answer payload is never empty.
    return answer(identity_.identification.empty() ? std::string(" ") : identity_.identification);
}

SimDevice::Outcome SimDevice::cmdVersionInfo(std::string_view args, const Request&, Clock::time_point)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    std::string s;
    // Version, then build, each as 4 hex digits.
    link::AddUiHex(s, identity_.version);
    link::AddUiHex(s, identity_.build);
    return answer(s);
}

SimDevice::Outcome SimDevice::cmdBranchInfo(std::string_view args, const Request&, Clock::time_point)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    std::string s;
    link::AddUiHex(s, identity_.branch);
    return answer(s);
}

SimDevice::Outcome SimDevice::cmdChangeSpeed(std::string_view args, const Request&, Clock::time_point)
{
    Fields f(args);
    const std::uint32_t speed = f.hex(8);
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    // Zero is refused. Any other speed is only stored in lineSpeed_ here and acknowledged.
    if (speed == 0)
        return refuse(DeviceError::ValueOutOfRange);
    lineSpeed_ = speed;
    return ack();
}

SimDevice::Outcome SimDevice::cmdParRead(std::string_view args, const Request&, Clock::time_point)
{
    return answerParameter(args, kId32Digits, store32_, valuePayload);
}

SimDevice::Outcome SimDevice::cmdParSet(std::string_view args, const Request&, Clock::time_point now)
{
    return setParameter(args, kId32Digits, store32_, &SimDevice::onWritten, now);
}

SimDevice::Outcome SimDevice::cmdParLimits(std::string_view args, const Request&, Clock::time_point)
{
    return answerParameter(args, kId32Digits, store32_, limitsPayload);
}

SimDevice::Outcome SimDevice::cmdParBulk(std::string_view args, const Request&, Clock::time_point)
{
    Fields f(args);
    const std::uint32_t count = f.hex(2);
    // The count field is followed by count records of 10 digits each. For example, count 3 needs
    // exactly 30 more characters. A non-hex count is caught later by complete().
    if (count == 0 || count > kBulkMaxRecords || f.remaining() != 10 * count)
        return refuse(DeviceError::MalformedRequest);
    std::string values;
    values.reserve(8 * count);
    bool missing = false;
    // A missing parameter does not stop the loop. Every record is still parsed, so a malformed
    // record anywhere wins over ParameterNotAvailable.
    for (std::uint32_t i = 0; i < count; ++i) {
        const Address a = readAddress(f, kId32Digits);
        const Parameter* p = store32_.find(a.id, a.instance);
        if (!p)
            missing = true;
        else
            link::AddUlHex(values, p->value);
    }
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    if (missing)
        return refuse(DeviceError::ParameterNotAvailable);
    return answer(values);
}

SimDevice::Outcome SimDevice::cmdValueRead(std::string_view args, const Request&, Clock::time_point)
{
    return answerParameter(args, kId16Digits, store16_, valuePayload);
}

SimDevice::Outcome SimDevice::cmdValueSet(std::string_view args, const Request&, Clock::time_point now)
{
    return setParameter(args, kId16Digits, store16_, &SimDevice::onWritten16, now);
}

SimDevice::Outcome SimDevice::cmdValueLimits(std::string_view args, const Request&, Clock::time_point)
{
    return answerParameter(args, kId16Digits, store16_, limitsPayload);
}

SimDevice::Outcome SimDevice::cmdValueMeta(std::string_view args, const Request&, Clock::time_point)
{
    return answerParameter(args, kId16Digits, store16_, metaPayload);
}

// Byte-string read: length (4), two reserved digits, then the bytes (2 digits each).
SimDevice::Outcome SimDevice::cmdBigRead(std::string_view args, const Request&, Clock::time_point)
{
    Fields f(args);
    const Address a = readAddress(f, kId16Digits);
    const std::uint32_t offset = f.hex(8);
    const std::uint32_t maxLength = f.hex(4);
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    const auto* bytes = store16_.bytes(a.id, a.instance);
    if (!bytes)
        return refuse(DeviceError::ParameterNotAvailable);
    std::size_t length = 0;
    // An offset at or past the end gives length 0. Otherwise the length is the least of the bytes
    // left, the requested maximum and 232. For example, 300 bytes read from offset 0 with maximum
    // 1000 give 232.
    if (offset < bytes->size())
        length = std::min({bytes->size() - offset, static_cast<std::size_t>(maxLength), kBigValueMax});
    std::string s;
    link::AddUiHex(s, static_cast<std::uint32_t>(length));
    s += "00";
    // A past-the-end offset is replaced by 0, so subspan stays in range. The length is 0 then
    // anyway.
    link::AddScArrayHex(s, std::span(*bytes).subspan(offset < bytes->size() ? offset : 0, length));
    return answer(s);
}

// Byte-string write: identifier (4), instance (2), offset (8), length (4), flag (2), bytes.
SimDevice::Outcome SimDevice::cmdBigSet(std::string_view args, const Request&, Clock::time_point)
{
    Fields f(args);
    const Address a = readAddress(f, kId16Digits);
    const std::uint32_t offset = f.hex(8);
    const std::uint32_t length = f.hex(4);
    // The flag field is read only to step past it. Its value is not used.
    f.hex(2);  // flag
    // The remaining text must be exactly two digits per byte. This is checked before the vector is
    // sized from length. If an earlier field was missing, both sides are 0 and complete() refuses
    // the request instead.
    if (f.remaining() != 2 * std::size_t{length})
        return refuse(DeviceError::MalformedRequest);
    std::vector<std::uint8_t> data(length);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(f.hex(2));
    if (!f.complete())
        return refuse(DeviceError::MalformedRequest);
    const SetResult result = store16_.setBytes(a.id, a.instance, offset, data);
    return result == SetResult::Ok ? ack() : refuse(toError(result));
}

SimDevice::Outcome SimDevice::cmdDeviceStatus(std::string_view args, const Request&, Clock::time_point now)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    std::string s;
    // The device state as 2 hex digits.
    link::AddUcHex(s, static_cast<std::uint8_t>(stateLocked(now)));
    return answer(s);
}

SimDevice::Outcome SimDevice::cmdUniqueId(std::string_view args, const Request&, Clock::time_point)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    std::string s;
    // Each part of the unique id becomes 4 hex digits, in stored order.
    for (std::uint16_t part : identity_.uniqueId)
        link::AddUiHex(s, part);
    return answer(s);
}

SimDevice::Outcome SimDevice::cmdReset(std::string_view args, const Request&, Clock::time_point now)
{
    if (!args.empty())
        return refuse(DeviceError::MalformedRequest);
    // A reset starts the silent period and is still acknowledged. The outcome asks for the
    // connection to close after the acknowledgement only when resetClosesConnection_ is set.
    silentUntil_ = now + resetSilence_;
    Outcome outcome = ack();
    outcome.closeAfter = resetClosesConnection_;
    return outcome;
}

}  // namespace kelvix::sim
