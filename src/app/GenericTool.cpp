/*
 * Implements the Control tab's generic parameter tool over the link's control frames. Each
 * operation reads the identifier and instance boxes through target(), builds a payload and sends
 * it as a set or a query. On success it appends a formatted line to the result list. Bad input
 * only writes the status line and returns false, while a failed request goes through CommError and
 * returns true. The free functions build the list lines, each clipped to 99 characters.
 */
#include "app/GenericTool.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/DecodedAnswer.h"
#include "params/NumberFormat.h"
#include "params/Payloads.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelvix::app {
namespace {

constexpr qsizetype kMaxLineLength = 99;

// Reinterprets the 32 bits as an IEEE float without numeric conversion, e.g. 0x3F800000 gives
// 1.0f.
float asFloat(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

}  // namespace

QString readParameterLine(std::uint32_t raw)
{
    // The same raw word is shown both ways: 0x3F800000 reads as 1 in exponent form and as Int
    // 1065353216.
    return QStringLiteral("Float: %1, Int: %2")
        .arg(params::NumberFormat::cExponent(static_cast<double>(asFloat(raw))))
        .arg(static_cast<std::int32_t>(raw))
        .left(kMaxLineLength);
}

QString readLimitLine(std::uint8_t type, std::uint32_t minimum, std::uint32_t maximum)
{
    QString line;
    // The type byte decides how both limits are read; a type matching neither constant prints only
    // "Unknown Type".
    if (type == params::kParFloat)
        line = QStringLiteral("Float: %1, %2")
                   .arg(params::NumberFormat::cExponent(static_cast<double>(asFloat(minimum))),
                        params::NumberFormat::cExponent(static_cast<double>(asFloat(maximum))));
    else if (type == params::kParInt)
        line = QString::asprintf("Int: %d, %d", static_cast<std::int32_t>(minimum), static_cast<std::int32_t>(maximum));
    else
        line = QStringLiteral("Unknown Type");
    return line.left(kMaxLineLength);
}

GenericTool::GenericTool(ui::WindowModel& window, link::Link& link, const params::NumberFormat& format)
    : window_(window),
      link_(link),
      format_(format),
      id_(window["textBox_PramID"]),
      instance_(window["textBox_ParInst"]),
      value_(window["textBox_ParValue"]),
      results_(window["listBox_QueryResult"]),
      status_(window["label_status"])
{
}

std::optional<std::int32_t> GenericTool::wholeNumber(ui::Element& box, const QString& caption)
{
    const auto n = format_.parseInt32(box.text());
    if (!n)
        status_.setText(QStringLiteral("%1 \"%2\" is not a whole number: nothing sent").arg(caption, box.text()));
    return n;
}

std::optional<GenericTool::Target> GenericTool::target()
{
    // The instance is parsed only when the identifier is valid, so at most one status message is
    // written.
    const auto id = wholeNumber(id_, QStringLiteral("Parameter ID"));
    if (!id)
        return std::nullopt;
    const auto inst = wholeNumber(instance_, QStringLiteral("Parameter Instance"));
    // For example, an identifier of 70000 becomes 4464 and an instance of -1 becomes 255 after
    // masking.
    if (!inst)
        return std::nullopt;
    // The identifier is sent as its low 16 bits, the instance as its low 8.
    return Target{static_cast<std::uint32_t>(*id) & 0xFFFFu, static_cast<std::uint32_t>(*inst) & 0xFFu};
}

void GenericTool::appendLine(const QString& line)
{
    results_.appendLine(line);
}

bool GenericTool::set(const std::string& payload)
{
    // Any result other than Acknowledged counts as failure and tears the link down through
    // CommError.
    if (link_.Control_Set(static_cast<std::uint8_t>(ContComDestAddr), payload) != link::SetResult::Acknowledged) {
        link_.CommError();
        return true;
    }
    return false;
}

link::Answer GenericTool::query(const std::string& payload)
{
    const link::Answer reply = link_.Control_Query(payload);
    if (!reply)
        link_.CommError();
    return reply;
}

bool GenericTool::Control_ReadParameter()
{
    const auto t = target();
    if (!t)
        return false;
    // decodedOrCommError yields nothing when the query or its decoding fails, and the operation
    // then reports failure.
    const auto value = params::decodedOrCommError(link_, link_.Control_Query(params::payload::VR(t->id16, t->inst)),
                                                  params::answer::value);
    if (!value)
        return true;
    appendLine(readParameterLine(static_cast<std::uint32_t>(*value)));
    return false;
}

bool GenericTool::Control_SetAsFloatParameter()
{
    const auto t = target();
    if (!t)
        return false;
    const auto v = format_.parseFloat(value_.text());
    if (!v) {
        status_.setText(QStringLiteral("Parameter Value \"%1\" is not a number: nothing sent").arg(value_.text()));
        return false;
    }
    // The parsed float is sent as its bit pattern in the 32-bit value field, not as a rounded
    // integer.
    return set(params::payload::VS(t->id16, t->inst, std::bit_cast<std::int32_t>(*v)));
}

bool GenericTool::Control_SetAsintParameter()
{
    const auto t = target();
    if (!t)
        return false;
    const auto v = wholeNumber(value_, QStringLiteral("Parameter Value"));
    if (!v)
        return false;
    return set(params::payload::VS(t->id16, t->inst, *v));
}

bool GenericTool::Control_SendReset()
{
    return set(params::payload::RS());
}

bool GenericTool::Control_ReadLimit()
{
    const auto t = target();
    if (!t)
        return false;
    const auto limits = params::decodedOrCommError(link_, link_.Control_Query(params::payload::VL(t->id16, t->inst)),
                                                   params::answer::limits);
    if (!limits)
        return true;
    appendLine(readLimitLine(limits->type, limits->minimum, limits->maximum));
    return false;
}

bool GenericTool::Control_ReadMetaData(std::int32_t ParamId, std::int32_t ParamInst, std::span<char> answer,
                                       std::int32_t maxLength)
{
    const link::Answer reply = query(params::payload::VM(static_cast<std::uint32_t>(ParamId) & 0xFFFFu,
                                                         static_cast<std::uint32_t>(ParamInst) & 0xFFu));
    if (!reply)
        return true;
    // The copy takes the smallest of the answer's length, the buffer's size and maxLength, with a
    // negative maxLength counting as zero. For example, a 40-byte answer, a 32-byte buffer and a
    // maxLength of 64 copy 32 bytes. No terminator is appended.
    const std::size_t n = std::min({reply->size(), answer.size(), static_cast<std::size_t>(std::max(maxLength, 0))});
    std::memcpy(answer.data(), reply->data(), n);
    return false;
}

}  // namespace kelvix::app
