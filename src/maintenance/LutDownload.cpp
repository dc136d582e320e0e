/*
 * Step machine advanced by one request per LUT_DownloadManager call. Idle waits for the request,
 * SendingPages sends one page per call and updates the progress bar, and WaitingForAnalysis polls
 * until the device reports its analysis done. A busy answer repeats the same request next call. A
 * failed query or any other answer returns to Idle with a message.
 */
#include "maintenance/LutDownload.h"

namespace kelvix::maintenance {

namespace {

// Scaled so the last page gives 99 %: 320 records are 10 pages of 32, and page 10 gives 10 x 3168
// / 320 = 99.
constexpr std::uint32_t kProgressScale = 99 * params::lut::kRecordsPerPage;  // 3168

}  // namespace

LutDownload::LutDownload(LutDevice& device, ui::Element& progressBar, ui::Element& info)
    : device_(device), progress_(progressBar), info_(info)
{
}

void LutDownload::waitOrFail(std::uint8_t status)
{
    if (status == kLutBusy) {
        info_.setText(QStringLiteral("Device is Busy. Waiting..."));  // the same request goes again next cycle
        return;
    }
    info_.setText(status == kLutQueryFailed ? QStringLiteral("Communication Timeout. Please Try again.")
                                            : QStringLiteral("Error. Unexpected Status. Please Try again."));
    // downloadRequested is left cleared, so after an error a new request is needed to start again.
    state_ = State::Idle;
}

void LutDownload::LUT_DownloadManager(bool& downloadRequested, const params::lut::RecordMemory& memory,
                                      std::uint32_t records)
{
    switch (state_) {
    case State::Idle:
        if (downloadRequested) {
            downloadRequested = false;
            // Progress 1 marks the start; the first page goes out on the next call.
            progress_.setValue(1);
            info_.setText(QStringLiteral("Start Erasing..."));
            page_ = 0;
            state_ = State::SendingPages;
        }
        break;

    case State::SendingPages: {
        const std::uint8_t status = device_.LUT_DownloadPage(memory, page_, kLutWritePage);
        info_.setText(QStringLiteral("Downloading..."));
        if (status == kLutPageAccepted) {
            ++page_;
            // A table of no records still sends its first page; the division then has no meaning.
            const std::uint64_t percent = records == 0 ? 100 : std::uint64_t{page_} * kProgressScale / records;
            progress_.setValue(percent >= 100 ? 100 : static_cast<int>(percent));
            // Finished once the pages sent cover every record, e.g. 33 records need 2 pages of 32;
            // the bar holds 99 until the analysis ends.
            if (std::uint64_t{page_} * params::lut::kRecordsPerPage >= records) {
                progress_.setValue(99);
                info_.setText(QStringLiteral("Analyzing Data..."));
                state_ = State::WaitingForAnalysis;
            }
        } else {
            waitOrFail(status);
        }
        break;
    }

    case State::WaitingForAnalysis: {
        // LinkLutDevice sends no page data for this query, so memory and offset 0 only fill the
        // parameters.
        const std::uint8_t status = device_.LUT_DownloadPage(memory, 0, kLutQueryAnalysis);
        if (status == kLutAnalysisDone) {
            progress_.setValue(100);
            info_.setText(QStringLiteral("Download Successful"));
            state_ = State::Idle;
        } else {
            waitOrFail(status);
        }
        break;
    }
    }
}

}  // namespace kelvix::maintenance
