#pragma once
// The firmware file as the update reads it: one open file read byte by byte through a buffer
// of its own (a firmware file is read twice, and may be tens of megabytes), and the framer
// that cuts its lines into the record text of "?BS" frames.
//
// The framer forwards the file's text without interpreting it: it only removes line endings
// (a CR LF or an LF ending disappears whole, an empty line adds nothing) and writes up to ten
// lines one directly behind the other. A frame's record text never exceeds kMaxRecordText
// characters: a line that does not fit behind the lines already collected starts the next
// frame, and a line longer than a whole frame is sent in pieces over several frames (the
// device sees one unbroken stream of record text either way).
//
// Before anything is sent the whole file is checked (FirmwareFileCheck): its lines may hold
// printable ASCII only, and no character that starts a frame; a line ends with LF or CR LF
// (the last line may end with a CR alone, or with nothing). Anything else refuses the whole
// file, so no byte of a firmware file can end the "?BS" frame early or start a frame of its own.
// The records themselves (checksums, addresses, contents) are judged by the device.

#include "link/RegularFile.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvix::maintenance {

// 600-byte frame buffer - 12 bytes of frame overhead - the terminating zero - 11 characters
// of command and length field.
inline constexpr std::size_t kMaxRecordText = 576;
inline constexpr int kLinesPerFrame = 10;
// The largest firmware file that is read: several times the record text that fills a device's
// whole update memory, yet read twice in a fraction of a second.
inline constexpr std::int64_t kMaxFirmwareFileSize = std::int64_t{16} * 1024 * 1024;

// The first pass over a firmware file: counts its line feeds and finds the first line that
// could not be sent as record text. Fed byte by byte; finish() once the file has ended.
class FirmwareFileCheck {
public:
    void add(unsigned char c);
    void finish();
    bool ok() const { return badLine_ == 0; }
    std::uint32_t lineFeeds() const { return lineFeeds_; }
    // The 1-based line of the first fault (0: none), the offending byte and its column (1-based).
    std::uint32_t badLine() const { return badLine_; }
    unsigned char badByte() const { return badByte_; }
    std::uint32_t badColumn() const { return badColumn_; }
    // Why the file is refused, naming the line; empty when it is not.
    QString problem() const;

private:
    void fail(unsigned char c, std::uint32_t column);

    std::uint32_t line_ = 1;
    std::uint32_t column_ = 0;  // bytes of the current line so far
    std::uint32_t lineFeeds_ = 0;
    bool pendingCr_ = false;  // the byte before was a CR: only a LF may follow
    std::uint32_t badLine_ = 0;
    std::uint32_t badColumn_ = 0;
    unsigned char badByte_ = 0;
};

class FirmwareSource {
public:
    FirmwareSource();
    ~FirmwareSource();
    FirmwareSource(const FirmwareSource&) = delete;
    FirmwareSource& operator=(const FirmwareSource&) = delete;

    // Opens the file for reading and takes an exclusive lock on it; false when either fails.
    // Only a regular file of at most kMaxFirmwareFileSize bytes is opened; refusal() tells why not.
    bool fopen(const QString& path);
    const std::optional<link::FileRefusal>& refusal() const { return refusal_; }
    bool isOpen() const { return file_.isOpen(); }
    // The read position has reached the file length (as it was when the file was opened).
    bool IsEndOfFile() const { return pos_ >= size_; }
    // The next byte (0..255), or -1 at the end of the file or on a read error.
    int fgetc();
    void fseek(std::uint32_t position);
    // Steps back over the byte just read.
    void ungetc()
    {
        if (pos_ > 0)
            --pos_;
    }
    void fclose();
    std::int64_t size() const { return size_; }

    // Counts the line feeds from the current position to the end.
    std::uint32_t countLineFeeds();
    // Checks the bytes from the current position to the end.
    FirmwareFileCheck check();

private:
    bool fill();

    QFile file_;
    std::optional<link::FileRefusal> refusal_;
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
    std::int64_t bufferLength_ = 0;
    std::int64_t pos_ = 0;
    std::int64_t size_ = 0;
};

class FirmwareFramer {
public:
    explicit FirmwareFramer(FirmwareSource& source) : source_(source) {}

    struct Frame {
        std::string text;            // the record text, at most kMaxRecordText characters
        int completedLines = 0;      // lines ended by a line feed with more of the file behind them
        bool continuesLine = false;  // starts with the rest of a line begun in an earlier frame
    };

    // Nothing is left to send.
    bool finished() const { return !carry_ && source_.IsEndOfFile(); }
    // Collects the next frame: up to kLinesPerFrame lines, ending early at the end of the file
    // or where the next line does not fit.
    Frame next();
    void reset();

private:
    struct Piece {
        std::string text;
        bool lineEnded = true;  // false: the line goes on in the next piece
        bool lastInFile = false;
    };
    Piece readPiece();

    FirmwareSource& source_;
    std::optional<Piece> carry_;  // read but not sent yet: it did not fit the previous frame
    bool continuing_ = false;     // the next frame starts in the middle of a line
};

}  // namespace kelvix::maintenance
