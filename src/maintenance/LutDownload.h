#pragma once
// Download of the compiled lookup table into the device, one request per main cycle.
//
//            "Download" flag
//   +------+ (progress 1, "Start Erasing...")  +--------------+
//   | Idle | ------------------------------->  | SendingPages | --+ busy (1): same page again
//   +------+                                   +--------------+ <-+
//      ^  ^   failed (255) / unexpected status        |
//      |  +-------------------------------------------+ accepted (2) and every page sent
//      |                                              | (progress 99, "Analyzing Data...")
//      |   done (0): progress 100,                    v
//      |   "Download Successful"           +-------------------+
//      +-----------------------------------| WaitingForAnalysis| --+ busy (1): ask again
//          failed / unexpected status      +-------------------+ <-+
//
// A page holds 32 records; the pages sent are the records compiled, rounded up to whole
// pages. Between pages the progress bar shows page x 3168 / records (99 x 32 = 3168).

#include "maintenance/LutDevice.h"
#include "ui/model/Element.h"

#include <cstdint>

namespace kelvix::maintenance {

class LutDownload {
public:
    enum class State : std::uint8_t { Idle, SendingPages, WaitingForAnalysis };

    LutDownload(LutDevice& device, ui::Element& progressBar, ui::Element& info);

    // One step (LUT_DownloadManager): starts when `downloadRequested` is set (and clears it).
    // `records` is the number of records compiled by the last load.
    void LUT_DownloadManager(bool& downloadRequested, const params::lut::RecordMemory& memory, std::uint32_t records);

    State state() const { return state_; }
    std::uint32_t pageNumber() const { return page_; }

private:
    // Busy: wait for the next cycle; anything else ends the download with its text.
    void waitOrFail(std::uint8_t status);

    LutDevice& device_;
    ui::Element& progress_;
    ui::Element& info_;
    State state_ = State::Idle;
    std::uint32_t page_ = 0;
};

}  // namespace kelvix::maintenance
