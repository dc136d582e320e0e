#pragma once
// The simulated controller's bootloader: the status flags of "?BC" and "?BS", the update
// memory that takes time to clear, the streamed firmware file checked record by record, and
// the boot that restarts the device with a new firmware version.
//
//   "?BC" 1  activate            -> flag Active
//   "?BC" 2  clear update memory -> flag Cleared once the clear time has passed
//   "?BS"    record text         -> appended to the update memory, checked as it arrives
//   "?BC" 0  status              -> the first poll after Cleared was reported and data may
//                                   have come closes the download and verifies it: Verified,
//                                   or an error bit
//   "?BC" 4  boot                -> with Verified: the device restarts (SimDevice does that)
//
// The streamed text is Intel-HEX: records ":LLAAAATT<data>CC" written one behind the other
// (the program removes the line endings, a frame may end inside a record). A record with a
// wrong checksum, or no end-of-file record at verification, sets the CRC error bit; text that
// is no record at all (a missing ':', a non-hex character) or more data than the update
// memory holds sets the unspecified error bit. Error bits stay until the memory is cleared.
//
// Not thread-safe: SimDevice calls it under its lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvix::sim {

namespace bootflag {
inline constexpr std::uint32_t Active = 0x1;
inline constexpr std::uint32_t Cleared = 0x2;
inline constexpr std::uint32_t Verified = 0x4;
inline constexpr std::uint32_t Unspecified = 0x8;
inline constexpr std::uint32_t CrcError = 0x10;
inline constexpr std::uint32_t IdMismatch = 0x20;
inline constexpr std::uint32_t WrongBranch = 0x40;
inline constexpr std::uint32_t TooOldForDevice = 0x80;
inline constexpr std::uint32_t AesFailure = 0x100;
inline constexpr std::uint32_t TooNewForInstalled = 0x200;
inline constexpr std::uint32_t Unencrypted = 0x400;
inline constexpr std::uint32_t LimitTooOld = 0x800;
inline constexpr std::uint32_t LimitTooNew = 0x1000;
inline constexpr std::uint32_t Errors = 0x1FF8;  // bits 3 to 12
}  // namespace bootflag

// Where an injected error shows up.
enum class BootStage : std::uint8_t {
    Activate,  // the first status poll after activation
    Clear,     // the first status poll after the clear command
    Download,  // the answer to the next "?BS"
    Verify,    // the verification, instead of its own verdict
};

class Bootloader {
public:
    using Clock = std::chrono::steady_clock;

    // Bootloader control commands ("?BC"); the answer is the flag word.
    std::uint32_t control(std::uint32_t code, Clock::time_point now);
    // "?BS" record text; the answer is the flag word.
    std::uint32_t receive(std::string_view text, Clock::time_point now);
    // True once after an accepted boot command: the device restarts now.
    bool takeBoot();
    // The firmware version (hundredths) a boot installs; nothing: one more than the running one.
    std::optional<std::uint16_t> installVersion() const { return installVersion_; }
    // The device restarted: the bootloader is gone, the update memory is forgotten.
    void restart();

    bool active() const { return (flags_ & bootflag::Active) != 0; }

    // --- settings and faults ---
    void setClearTime(std::chrono::milliseconds t) { clearTime_ = t; }
    void setInstallVersion(std::optional<std::uint16_t> version) { installVersion_ = version; }
    void setCapacity(std::size_t dataBytes) { capacity_ = dataBytes; }
    // Reports `bits` at `stage` of the next update (once).
    void injectErrors(std::uint32_t bits, BootStage stage);

    // --- what arrived ---
    struct Report {
        std::uint32_t flags = 0;
        std::uint64_t frames = 0;     // "?BS" frames since the last clear
        std::uint64_t records = 0;    // complete records since the last clear
        std::uint64_t dataBytes = 0;  // data bytes of the data records
        std::size_t longestText = 0;  // the longest record text of one frame
        std::uint64_t textCharacters = 0;
        int boots = 0;  // accepted boot commands
    };
    Report report() const;

private:
    void parseRecords();
    void fail(std::uint32_t bit) { flags_ |= bit; }
    void verify();
    bool injected(BootStage stage);

    std::uint32_t flags_ = 0;
    std::chrono::milliseconds clearTime_{300};
    std::optional<Clock::time_point> clearedAt_;
    bool clearReported_ = false;
    bool verdictGiven_ = false;
    bool endRecordSeen_ = false;
    bool bootPending_ = false;
    std::optional<std::uint16_t> installVersion_;
    std::size_t capacity_ = 1u << 20;
    std::string pending_;  // text of a record not complete yet
    Report counts_;
    std::uint32_t injectedBits_ = 0;
    BootStage injectedStage_ = BootStage::Verify;
    bool activationPolled_ = false;
    bool clearPolled_ = false;
};

}  // namespace kelvix::sim
