#include "maintenance/FirmwareSource.h"

#include "link/FrameCodec.h"

#include <sys/file.h>

#include <algorithm>

namespace kelvix::maintenance {

namespace {
constexpr std::int64_t kBufferSize = 1 << 16;
}

FirmwareSource::FirmwareSource() : buffer_(kBufferSize) {}

FirmwareSource::~FirmwareSource()
{
    fclose();
}

void FirmwareFileCheck::fail(unsigned char c, std::uint32_t column)
{
    if (badLine_ != 0)
        return;  // the first fault is the one reported
    badLine_ = line_;
    badByte_ = c;
    badColumn_ = column;
}

void FirmwareFileCheck::add(unsigned char c)
{
    if (pendingCr_) {
        pendingCr_ = false;
        if (c != '\n')
            fail('\r', column_);  // a CR that does not end the line
    }
    if (c == '\n') {
        ++lineFeeds_;
        ++line_;
        column_ = 0;
        return;
    }
    ++column_;
    if (c == '\r') {
        pendingCr_ = true;
        return;
    }
    if (c < 0x20 || c > 0x7E || c == link::kControlFrame || c == link::kServiceFrame || c == link::kReplyFrame)
        fail(c, column_);
}

void FirmwareFileCheck::finish()
{
    pendingCr_ = false;  // a CR alone may end the last line
}

QString FirmwareFileCheck::problem() const
{
    if (ok())
        return {};
    QString what;
    if (badByte_ == '\r')
        what = QStringLiteral("a carriage return inside the line");
    else if (badByte_ == link::kControlFrame || badByte_ == link::kServiceFrame || badByte_ == link::kReplyFrame)
        what = QStringLiteral("the frame character '%1'").arg(QLatin1Char(static_cast<char>(badByte_)));
    else
        what = QStringLiteral("the byte 0x%1, which is not printable ASCII")
                   .arg(QString::number(badByte_, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    // One arg() call: the text put in may itself hold a '%'.
    return QStringLiteral("Line %1 of the chosen file holds %2 (column %3): it is no firmware file, nothing was sent.")
        .arg(QString::number(badLine_), what, QString::number(badColumn_));
}

bool FirmwareSource::fopen(const QString& path)
{
    fclose();
    refusal_ = link::openRegularFile(file_, path, kMaxFirmwareFileSize);
    if (refusal_)
        return false;
    // Nobody else may hold the file while it is being sent (a lock that another program honours).
    if (::flock(file_.handle(), LOCK_EX | LOCK_NB) != 0) {
        file_.close();
        refusal_ = link::FileRefusal{link::FileRefusal::Kind::Unreadable,
                                     QStringLiteral("The file is in use by another program: %1").arg(path)};
        return false;
    }
    size_ = file_.size();
    pos_ = bufferStart_ = bufferLength_ = 0;
    return true;
}

bool FirmwareSource::fill()
{
    if (!file_.isOpen() || !file_.seek(pos_))
        return false;
    const qint64 n = file_.read(buffer_.data(), kBufferSize);
    if (n <= 0)
        return false;
    bufferStart_ = pos_;
    bufferLength_ = n;
    return true;
}

int FirmwareSource::fgetc()
{
    if (IsEndOfFile())
        return -1;
    if (pos_ < bufferStart_ || pos_ >= bufferStart_ + bufferLength_) {
        if (!fill()) {
            pos_ = size_;  // a file that cannot be read any further ends here
            return -1;
        }
    }
    return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(pos_++ - bufferStart_)]);
}

void FirmwareSource::fseek(std::uint32_t position)
{
    pos_ = std::min<std::int64_t>(position, size_);
}

void FirmwareSource::fclose()
{
    if (file_.isOpen())
        file_.close();  // closing the descriptor releases the lock
    pos_ = size_ = bufferStart_ = bufferLength_ = 0;
}

std::uint32_t FirmwareSource::countLineFeeds()
{
    std::uint32_t count = 0;
    for (int c = fgetc(); c >= 0; c = fgetc())
        count += c == '\n';
    return count;
}

FirmwareFileCheck FirmwareSource::check()
{
    FirmwareFileCheck result;
    for (int c = fgetc(); c >= 0; c = fgetc())
        result.add(static_cast<unsigned char>(c));
    result.finish();
    return result;
}

FirmwareFramer::Piece FirmwareFramer::readPiece()
{
    Piece piece;
    piece.text.reserve(kMaxRecordText + 1);
    piece.lineEnded = false;
    while (piece.text.size() < kMaxRecordText) {
        const int c = source_.fgetc();
        if (c < 0) {
            piece.lineEnded = true;
            break;
        }
        piece.text.push_back(static_cast<char>(c));
        if (c == '\n') {
            piece.lineEnded = true;
            break;
        }
    }
    piece.lastInFile = source_.IsEndOfFile();
    if (piece.lastInFile)
        piece.lineEnded = true;
    if (piece.lineEnded) {
        // Remove the line ending: a CR or LF at the end, then once more.
        for (int k = 0; k < 2; ++k) {
            if (!piece.text.empty() && (piece.text.back() == '\n' || piece.text.back() == '\r'))
                piece.text.pop_back();
        }
    } else if (piece.text.back() == '\r') {
        // Cut in front of a CR, which may belong to the line ending that follows.
        piece.text.pop_back();
        source_.ungetc();
    }
    return piece;
}

FirmwareFramer::Frame FirmwareFramer::next()
{
    Frame frame;
    frame.continuesLine = continuing_;
    continuing_ = false;
    int lines = 0;
    for (;;) {
        Piece piece;
        if (carry_) {
            piece = std::move(*carry_);
            carry_.reset();
        } else if (source_.IsEndOfFile()) {
            break;
        } else {
            piece = readPiece();
        }
        if (frame.text.size() + piece.text.size() > kMaxRecordText) {
            carry_ = std::move(piece);  // starts the next frame
            break;
        }
        frame.text += piece.text;
        if (!piece.lineEnded) {
            continuing_ = true;  // the frame is full; the line goes on in the next one
            break;
        }
        if (piece.lastInFile)
            break;
        ++frame.completedLines;
        if (++lines >= kLinesPerFrame)
            break;
    }
    return frame;
}

void FirmwareFramer::reset()
{
    carry_.reset();
    continuing_ = false;
}

}  // namespace kelvix::maintenance
