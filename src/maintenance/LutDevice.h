#pragma once
// The device requests of the lookup-table procedures: page download ("?LT") and the
// table-control values ("?VR" / "VS" with 16-bit identifiers, service frames). Behind an
// interface so the step machines can be tested against a scripted device.

#include "params/LutTable.h"
#include "params/ServiceValues.h"

#include <cstdint>

namespace kelvix::link {
class Link;
}

namespace kelvix::maintenance {

// Table-control values (instance 1 = CH1, 2 = CH2).
namespace lutpar {
inline constexpr std::uint32_t kStart = 52000;        // write 1: execute the selected sub table
inline constexpr std::uint32_t kCancel = 52001;       // write 1: cancel execution
inline constexpr std::uint32_t kStatus = 52002;       // read: table status
inline constexpr std::uint32_t kRecordIndex = 52003;  // read: record being executed, from 0
inline constexpr std::uint32_t kTableId = 52010;      // write: sub table ID to execute
inline constexpr std::uint32_t kRepetitions = 52012;  // write: executions of the repetition field
}  // namespace lutpar

// "?LT" sub-commands and the download status digits of the answers.
inline constexpr int kLutWritePage = 1;
inline constexpr int kLutQueryAnalysis = 2;
inline constexpr std::uint8_t kLutAnalysisDone = 0;
inline constexpr std::uint8_t kLutBusy = 1;
inline constexpr std::uint8_t kLutPageAccepted = 2;
inline constexpr std::uint8_t kLutQueryFailed = 255;

class LutDevice {
public:
    virtual ~LutDevice() = default;
    // Sends one "?LT": page `pageOffset` of `memory` for kLutWritePage, nothing more for
    // kLutQueryAnalysis. The answer's status digit, or kLutQueryFailed when the query failed
    // (the link is dropped then).
    virtual std::uint8_t LUT_DownloadPage(const params::lut::RecordMemory& memory, std::uint32_t pageOffset,
                                          int cmd) = 0;
    // "?VR": the value; a failed read drops the link and counts as 0.
    virtual std::int32_t LUT_ReadInt(std::uint32_t ParamId, std::uint32_t ParamInst) = 0;
    // "VS": true on failure (the link is dropped then).
    virtual bool LUT_WriteInt(std::uint32_t ParamId, std::uint32_t ParamInst, std::int32_t Value) = 0;
};

// Over the program's link.
class LinkLutDevice final : public LutDevice {
public:
    explicit LinkLutDevice(link::Link& link) : link_(link), values_(link) {}

    std::uint8_t LUT_DownloadPage(const params::lut::RecordMemory& memory, std::uint32_t pageOffset, int cmd) override;
    std::int32_t LUT_ReadInt(std::uint32_t ParamId, std::uint32_t ParamInst) override;
    bool LUT_WriteInt(std::uint32_t ParamId, std::uint32_t ParamInst, std::int32_t Value) override;

private:
    link::Link& link_;
    params::DeviceServiceValues values_;  // "?VR" / "VS" with the link's failure handling
};

}  // namespace kelvix::maintenance
