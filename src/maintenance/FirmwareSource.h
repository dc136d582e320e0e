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

class FirmwareSource {
public:
    FirmwareSource();
    ~FirmwareSource();
    FirmwareSource(const FirmwareSource&) = delete;
    FirmwareSource& operator=(const FirmwareSource&) = delete;

    // Opens the file for reading and takes an exclusive lock on it; false when either fails.
    bool fopen(const QString& path);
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

private:
    bool fill();

    QFile file_;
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
