/*
 * Simulates the update bootloader as a flag word changed by two entry points: control handles
 * numbered commands, and receive takes download text and parses it as colon records in the Intel
 * HEX layout. A run needs command 1 to activate, 2 to clear, polls with 0 until Cleared shows, the
 * download through receive, one more poll for the verdict, then 4 to boot, which takeBoot hands
 * out once. Clearing is timed: Cleared is set lazily by whichever call first comes at or after
 * clearedAt_. Errors injected for a stage are raised once, when that stage is reached.
 */
#include "Bootloader.h"

#include "link/HexCodec.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kelvix::sim {

namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::uint8_t byteAt(std::string_view text, std::size_t pos)
{
    return static_cast<std::uint8_t>((link::HEXtoNr(text[pos]) << 4) | link::HEXtoNr(text[pos + 1]));
}

constexpr std::uint8_t kDataRecord = 0x00;
constexpr std::uint8_t kEndRecord = 0x01;

}  // namespace

std::uint32_t Bootloader::control(std::uint32_t code, Clock::time_point now)
{
    if (clearedAt_ && now >= *clearedAt_)
        flags_ |= bootflag::Cleared;
    switch (code) {
    case 0:
        // Injected Activate and Clear errors surface on the first poll after activation or
        // clearing, once each.
        if (active() && !activationPolled_) {
            activationPolled_ = true;
            injected(BootStage::Activate);
        }
        if (clearedAt_ && !clearPolled_) {
            clearPolled_ = true;
            injected(BootStage::Clear);
        }
        // The program moves on to the download as soon as it has seen the memory cleared, so
        // the poll after that one asks for the verdict on whatever arrived.
        if ((flags_ & bootflag::Cleared) && clearReported_ && !verdictGiven_) {
            verdictGiven_ = true;
            verify();
        }
        if (flags_ & bootflag::Cleared)
            clearReported_ = true;
        break;
    case 1: flags_ |= bootflag::Active; break;
    case 2:
        // Clearing without activation fails.
        if (!active()) {
            fail(bootflag::Unspecified);
            break;
        }
        // Drops error and Verified bits and every count but boots from an earlier attempt, so a
        // failed download can be retried by clearing again.
        flags_ = bootflag::Active;
        clearedAt_ = now + clearTime_;
        clearReported_ = verdictGiven_ = endRecordSeen_ = clearPolled_ = false;
        pending_.clear();
        counts_ = Report{.boots = counts_.boots};
        // With no clear time the download may start at once.
        if (clearTime_.count() <= 0)
            flags_ |= bootflag::Cleared;
        break;
    case 4:
        // Without a verified download free of errors the command is ignored and the flags come
        // back unchanged.
        if ((flags_ & bootflag::Verified) && !(flags_ & bootflag::Errors)) {
            bootPending_ = true;
            ++counts_.boots;
        }
        break;
    default: break;
    }
    return flags_;
}

std::uint32_t Bootloader::receive(std::string_view text, Clock::time_point now)
{
    if (clearedAt_ && now >= *clearedAt_)
        flags_ |= bootflag::Cleared;
    if (!(flags_ & bootflag::Cleared)) {
        fail(bootflag::Unspecified);  // data before the memory was cleared
        return flags_;
    }
    // Frames are counted even when their text is dropped below.
    ++counts_.frames;
    counts_.textCharacters += text.size();
    counts_.longestText = std::max(counts_.longestText, text.size());
    // An injected download error swallows this frame; after any error further text is ignored.
    if (injected(BootStage::Download) || (flags_ & bootflag::Errors))
        return flags_;
    pending_.append(text);
    parseRecords();
    return flags_;
}

void Bootloader::parseRecords()
{
    std::size_t pos = 0;
    // Records may span frames: pending_ holds what is not yet a complete record.
    while (pos < pending_.size() && !(flags_ & bootflag::Errors)) {
        const std::string_view rest = std::string_view(pending_).substr(pos);
        if (rest[0] != ':' || endRecordSeen_) {
            fail(bootflag::Unspecified);  // no record, or anything behind the end record
            break;
        }
        // Every character of a record after the colon is a hex digit: check what is there.
        const std::size_t known = std::min<std::size_t>(rest.size(), 3);
        if (!std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(known), isHex)) {
            fail(bootflag::Unspecified);
            break;
        }
        // Fewer than three characters: the count is not known yet.
        if (rest.size() < 3)
            break;  // the length field comes with the next frame
        const std::uint8_t count = byteAt(rest, 1);
        // Colon, count, address, type and checksum take 11 characters; a count of 0x10 makes 43.
        const std::size_t total = 11 + 2 * std::size_t{count};
        const std::size_t available = std::min(rest.size(), total);
        // Every character present is checked before waiting for the rest, so a bad digit fails at
        // once.
        if (!std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(available), isHex)) {
            fail(bootflag::Unspecified);
            break;
        }
        if (rest.size() < total)
            break;
        // All bytes from the count through the checksum must add up to 0 modulo 256.
        std::uint8_t sum = 0;
        for (std::size_t k = 1; k < total; k += 2)
            sum = static_cast<std::uint8_t>(sum + byteAt(rest, k));
        if (sum != 0) {
            fail(bootflag::CrcError);
            break;
        }
        ++counts_.records;
        // The type follows the count (characters 1-2) and address (3-6).
        const std::uint8_t type = byteAt(rest, 7);
        // Any record after this one fails at the check on the colon above.
        if (type == kEndRecord)
            endRecordSeen_ = true;
        if (type == kDataRecord) {
            counts_.dataBytes += count;
            if (counts_.dataBytes > capacity_) {
                fail(bootflag::Unspecified);  // more than the update memory holds
                break;
            }
        }
        pos += total;
    }
    // Only complete records are removed; a partial tail waits for the next frame.
    if (flags_ & bootflag::Errors)
        pending_.clear();
    else
        pending_.erase(0, pos);
}

void Bootloader::verify()
{
    if (flags_ & bootflag::Errors)
        return;
    if (injected(BootStage::Verify))
        return;
    // A missing end record or a partial record left over counts as an incomplete file.
    if (!endRecordSeen_ || !pending_.empty())
        fail(bootflag::CrcError);  // the file is incomplete
    else
        flags_ |= bootflag::Verified;
}

bool Bootloader::injected(BootStage stage)
{
    // One-shot: the bits are cleared once applied, and only at the chosen stage.
    if (injectedBits_ == 0 || injectedStage_ != stage)
        return false;
    flags_ |= injectedBits_;
    injectedBits_ = 0;
    return true;
}

void Bootloader::injectErrors(std::uint32_t bits, BootStage stage)
{
    injectedBits_ = bits;
    injectedStage_ = stage;
}

bool Bootloader::takeBoot()
{
    // Each boot is reported once.
    return std::exchange(bootPending_, false);
}

void Bootloader::restart()
{
    // counts_, the injected errors and the clear time survive a restart.
    flags_ = 0;
    clearedAt_.reset();
    clearReported_ = verdictGiven_ = endRecordSeen_ = bootPending_ = false;
    activationPolled_ = clearPolled_ = false;
    pending_.clear();
}

Bootloader::Report Bootloader::report() const
{
    // The counts of the last clear, plus the current flags.
    Report r = counts_;
    r.flags = flags_;
    return r;
}

}  // namespace kelvix::sim
