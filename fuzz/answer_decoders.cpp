// Every decoder of device answer payloads. The first input byte picks the decoder (and, for
// the bulk read, the second the number of values asked for); the rest is the answer text.
//
// Invariants: decoded counts and lengths never exceed what was asked for, what the answer
// really holds, or the storage behind them; an answer of a fixed length decodes exactly when
// it has that length and hex digits in every field read, and then each field to the value
// that writes back as the same digits.

#include "FuzzCheck.h"

#include "link/HexCodec.h"
#include "maintenance/FirmwareUpdate.h"
#include "params/AnswerDecoders.h"
#include "params/ErrorTexts.h"
#include "params/SettingsDump.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

using namespace kelvix;
using kelvix::fuzz::require;
namespace answer = kelvix::params::answer;

namespace {

// The field's characters when all of them are there and are hex digits, upper-cased.
std::optional<std::string> hexField(std::string_view text, std::size_t pos, std::size_t digits)
{
    if (text.size() < pos + digits)
        return std::nullopt;
    std::string field(text.substr(pos, digits));
    for (char& c : field) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return field;
}

void requireField32(std::string_view text, std::size_t pos, std::uint32_t decoded, const char* what)
{
    if (const auto field = hexField(text, pos, 8)) {
        std::string written;
        link::AddUlHex(written, decoded);
        require(written == *field, what);
    }
}

void requireField16(std::string_view text, std::size_t pos, std::uint32_t decoded, const char* what)
{
    if (const auto field = hexField(text, pos, 4)) {
        std::string written;
        link::AddUiHex(written, decoded);
        require(decoded <= 0xFFFF && written == *field, what);
    }
}

void requireField8(std::string_view text, std::size_t pos, std::uint32_t decoded, const char* what)
{
    if (const auto field = hexField(text, pos, 2)) {
        std::string written;
        link::AddUcHex(written, static_cast<std::uint8_t>(decoded));
        require(decoded <= 0xFF && written == *field, what);
    }
}

// Whether a fixed-length answer is readable: exactly `length` characters, and hex digits in
// every field {position, digits} that is read.
bool readable(std::string_view text, std::size_t length,
              std::initializer_list<std::pair<std::size_t, std::size_t>> fields)
{
    if (text.size() != length)
        return false;
    for (const auto& [pos, digits] : fields)
        if (!hexField(text, pos, digits))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t pick = in.byte();
    const std::string_view text = in.rest();

    switch (pick % 15) {
    case 0: {  // "?PR", "?VR"; and the bootloader's flag word read the same way
        const std::optional<std::int32_t> v = answer::value(text);
        require(v.has_value() == readable(text, 8, {{0, 8}}), "value decoded exactly when readable");
        if (v) {
            requireField32(text, 0, static_cast<std::uint32_t>(*v), "value field");
            (void)maintenance::bootloaderErrorMessage(static_cast<std::uint32_t>(*v));
        }
        break;
    }
    case 1: {  // "?PL", "?VL"
        const std::optional<params::sParLimits> l = answer::limits(text);
        require(l.has_value() == readable(text, 18, {{0, 2}, {2, 8}, {10, 8}}), "limits decoded exactly when readable");
        if (l) {
            requireField8(text, 0, l->type, "limits type");
            requireField32(text, 2, l->minimum, "limits minimum");
            requireField32(text, 10, l->maximum, "limits maximum");
        }
        break;
    }
    case 2: {  // "?PX"
        const std::size_t asked = text.empty() ? 0 : static_cast<unsigned char>(text.front()) % 64;
        const std::string_view values = text.empty() ? text : text.substr(1);
        const std::optional<params::BulkValues> b = answer::bulkValues(values, asked);
        const std::size_t expected = std::min(asked, params::kMaxBulkCount);
        bool allHex = values.size() == 8 * expected;
        for (std::size_t k = 0; allHex && k < expected; ++k)
            allHex = hexField(values, 8 * k, 8).has_value();
        require(b.has_value() == allHex, "bulk values decoded exactly when readable");
        if (b) {
            require(b->count == expected, "one value per pair asked for, at most 50");
            for (std::size_t k = 0; k < b->count; ++k)
                requireField32(values, 8 * k, static_cast<std::uint32_t>(b->values[k]), "bulk value field");
        }
        break;
    }
    case 3: {  // "?VB"
        const std::optional<params::ParBytes> read = answer::bytes(text);
        require(read.has_value() == (text.size() >= 6 && hexField(text, 0, 4).has_value()),
                "byte string decoded exactly when its length is readable");
        if (!read)
            break;
        const params::ParBytes& b = *read;
        require(b.length <= params::kBigParSize, "byte string within its storage");
        require(b.length == 0 || 6 + 2 * b.length <= text.size(), "byte string within the answer");
        require(b.length <= link::HexToUi(text, 0), "byte string within the announced length");
        require(b.length == std::min({std::size_t{link::HexToUi(text, 0)}, params::kBigParSize, (text.size() - 6) / 2}),
                "byte string as long as the announcement and the answer agree on");
        for (std::size_t k = 0; k < b.length; ++k)
            requireField8(text, 6 + 2 * k, b.bytes[k], "byte string byte");
        break;
    }
    case 4: {  // "?SD"
        const answer::DumpLineVerdict d = answer::dumpLineVerdict(text);
        require((d == answer::DumpLineVerdict::Accepted) == (text == "0"), "only \"0\" is an acceptance");
        require((d == answer::DumpLineVerdict::CrcWrong) == (text == "1"), "only \"1\" is a CRC refusal");
        break;
    }
    case 5: {  // "?DS"
        const std::optional<std::uint8_t> s = answer::deviceStatus(text);
        require(s.has_value() == readable(text, 2, {{0, 2}}), "device state decoded exactly when readable");
        if (s)
            requireField8(text, 0, *s, "device state");
        break;
    }
    case 6: {  // "?LT"
        const std::uint8_t s = answer::lookupTableStatus(text);
        require(readable(text, 1, {{0, 1}}) ? s <= 15 : s == answer::kLutStatusUnreadable, "lookup-table status digit");
        break;
    }
    case 7: {  // "?IF"
        const bool equal = answer::identityEquals(text, params::kFirmwareIdentification);
        require(!equal || text.substr(0, answer::kIdentityLength) ==
                              params::kFirmwareIdentification.substr(0, answer::kIdentityLength),
                "identity equal only to the expected text");
        break;
    }
    case 8: {  // "?VI"
        const std::optional<answer::FirmwareVersion> v = answer::firmwareVersion(text);
        require(v.has_value() == readable(text, 8, {{0, 4}, {4, 4}}), "version decoded exactly when readable");
        if (v) {
            requireField16(text, 0, v->version, "firmware version");
            requireField16(text, 4, v->build, "firmware build");
        }
        break;
    }
    case 9: {  // "?ID"
        const auto id = answer::uniqueId(text);
        require(id.has_value() == readable(text, 24, {{0, 8}, {8, 8}, {16, 8}}),
                "unique id decoded exactly when readable");
        for (std::size_t k = 0; id && k < id->size(); ++k)
            requireField16(text, 4 * k, (*id)[k], "unique id group");
        break;
    }
    case 10:  // "?RS" pointer
        requireField16(text, 0, answer::sampleWritePosition(text), "sample write position");
        break;
    case 11: {  // "?RS" data
        const answer::SampleChunk c = answer::sampleChunk(text);
        require(c.count <= answer::kMaxSampleValues, "sample count within storage");
        require(c.count == 0 || 10 + 8 * c.count <= text.size(), "sample values within the answer");
        require(c.count <= link::HexToUi(text, 6), "sample count within the announced one");
        requireField16(text, 0, c.nextPosition, "next sample position");
        break;
    }
    case 12: {  // "?VM"
        const std::optional<answer::ParameterMeta> m = answer::parameterMeta(text);
        require(m.has_value() == readable(text, 38, {{0, 2}, {30, 8}}), "metadata decoded exactly when readable");
        if (m) {
            requireField8(text, 0, m->type, "metadata type");
            requireField32(text, 30, m->bits, "metadata value");
        }
        break;
    }
    case 13: {  // an error answer "+XX": the code and its description
        const std::uint8_t code = link::HexToUc(text, 1);
        (void)params::GetErrorText(code);
        (void)params::GetErrorText(answer::value(text).value_or(0));
        break;
    }
    default: {  // the error number as the monitor shows it, in two regional formats
        const QString number = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        (void)params::ErrorDescriptionOf(number, QLocale::c());
        (void)params::ErrorDescriptionOf(number, QLocale(QLocale::German, QLocale::Germany));
        break;
    }
    }
    return 0;
}
