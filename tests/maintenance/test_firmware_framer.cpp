// The firmware file as it is cut into "?BS" record text: line endings removed, ten lines to
// a frame, never more than 576 characters, the progress count of completed lines, and the
// error texts the device's flag word selects.

#include "maintenance/FirmwareSource.h"
#include "maintenance/FirmwareUpdate.h"
#include "support/FifoWithRescue.h"
#include "support/IntelHex.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvix::maintenance {
namespace {

using test::TempFiles;

// One record of cutting a file: per frame its text, the completed lines it adds to the progress
// and its continuesLine flag, plus the line feeds the source counted.
struct Cut {
    std::vector<std::string> frames;  // record text of every frame, in order
    std::vector<int> lines;           // completed lines counted with each frame
    std::vector<bool> continues;
    std::uint32_t lineFeeds = 0;
};

// The source is rewound to offset 0 after counting, so framing starts at the first byte wherever
// counting left it. The guard caps the loop at a million frames, so a framer that never finishes
// fails the last expectation instead of hanging.
Cut cut(const std::string& content)
{
    TempFiles files;
    const std::string path = files.write("f.hex", content);
    FirmwareSource source;
    EXPECT_TRUE(source.fopen(QString::fromStdString(path)));
    Cut c;
    c.lineFeeds = source.countLineFeeds();
    source.fseek(0);
    FirmwareFramer framer(source);
    for (int guard = 0; !framer.finished() && guard < 1000000; ++guard) {
        FirmwareFramer::Frame f = framer.next();
        c.frames.push_back(std::move(f.text));
        c.lines.push_back(f.completedLines);
        c.continues.push_back(f.continuesLine);
    }
    EXPECT_TRUE(framer.finished());
    return c;
}

// The frames joined in order must equal the content with its line endings removed.
std::string joined(const std::vector<std::string>& frames)
{
    std::string all;
    for (const auto& f : frames)
        all += f;
    return all;
}

// For example, n = 2 with "\n" gives "L1xxxx\nL2xxxx\n"; the differing line numbers make a
// misplaced line visible in a frame.
std::string numberedLines(int n, const std::string& ending)
{
    std::string text;
    for (int k = 1; k <= n; ++k)
        text += "L" + std::to_string(k) + "xxxx" + ending;
    return text;
}

// 25 lines at ten per frame give 10, 10 and 5 lines. The final line is sent but not counted, so
// the counts are 10, 10 and 4.
TEST(FirmwareFramer, TwentyFiveLinesMakeFramesOfTenTenAndFiveAndTheLastLineIsNotCounted)
{
    const Cut c = cut(numberedLines(25, "\n"));
    ASSERT_EQ(c.frames.size(), 3u);
    EXPECT_EQ(c.frames[0], "L1xxxxL2xxxxL3xxxxL4xxxxL5xxxxL6xxxxL7xxxxL8xxxxL9xxxxL10xxxx");
    EXPECT_EQ(c.frames[2], "L21xxxxL22xxxxL23xxxxL24xxxxL25xxxx");
    EXPECT_EQ(c.lines, (std::vector<int>{10, 10, 4}));  // the bar ends at 24 of 25
    EXPECT_EQ(c.lineFeeds, 25u);
}

// The same records with either ending give identical frames and counts, and no frame holds a CR or
// LF.
TEST(FirmwareFramer, CrLfAndLfFilesGiveTheSameFrames)
{
    const std::string lf = test::intelHexFile(237, "\n");
    const std::string crlf = test::intelHexFile(237, "\r\n");
    const Cut a = cut(lf);
    const Cut b = cut(crlf);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.frames.size(), 24u);
    for (const std::string& f : a.frames)
        EXPECT_EQ(f.find_first_of("\r\n"), std::string::npos);
}

// A CR is dropped only directly before LF or at the end of the file, and only one is dropped:
// "AAAA\r\r\n" keeps "AAAA\r". An empty line after ten full lines opens a second, empty frame. An
// empty file gives no frame.
TEST(FirmwareFramer, EndingsBlankLinesAndTheLastLine)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"final line without ending is sent whole", "AAAA\nBBBBBB", {"AAAABBBBBB"}},
        {"blank lines add nothing but count as lines", "AAAA\n\n\r\nBBBB\n", {"AAAABBBB"}},
        {"a lone CR ends a line at the end of the file only", "AA\rAA\r", {"AA\rAA"}},
        {"CR CR LF keeps one CR", "AAAA\r\r\nBBBB", {"AAAA\rBBBB"}},
        {"empty line after ten full lines is a frame of nothing",
         numberedLines(10, "\n") + "\n",
         {"L1xxxxL2xxxxL3xxxxL4xxxxL5xxxxL6xxxxL7xxxxL8xxxxL9xxxxL10xxxx", ""}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.content).frames, c.frames) << c.name;
}

// No frame may exceed kMaxRecordText, and line endings must be removed without losing any other
// byte, however lines fall across frames.
TEST(FirmwareFramer, LongLinesNeverOverflowAFrameAndArriveUnbroken)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const std::string line5000(5000, 'A');
    const std::string line576(576, 'B');
    const Case cases[] = {
        {"5000-character line between short ones", "SHORT1\n" + line5000 + "\r\nSHORT2\r\n"},
        {"exactly one frame long, CR LF", line576 + "\r\n" + line576 + "\r\n"},
        {"lines that fit one at a time",
         std::string(300, 'C') + "\n" + std::string(300, 'D') + "\n" + std::string(300, 'E') + "\n"},
        {"one frame plus a CR at the cut", std::string(575, 'F') + "\r\r\n" + "GGGG\n"},
        {"no line feed at all", std::string(100000, 'H')},
    };
    for (const Case& c : cases) {
        const Cut result = cut(c.content);
        // Split at each LF, then strip at most two trailing bytes from LF and CR, which removes
        // the LF and at most one CR: 575 'F' then CR CR LF leaves 576 characters, exactly one
        // frame.
        std::string expected;  // the content with line endings removed as the device must see it
        std::size_t start = 0;
        while (start < c.content.size()) {
            std::size_t end = c.content.find('\n', start);
            std::string line = c.content.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
            for (int k = 0; k < 2; ++k)
                if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
            expected += line;
            start = end == std::string::npos ? c.content.size() : end + 1;
        }
        EXPECT_EQ(joined(result.frames), expected) << c.name;
        for (const std::string& f : result.frames)
            EXPECT_LE(f.size(), kMaxRecordText) << c.name;
    }
    // A line that does not fit behind the lines before it starts the next frame.
    const Cut three = cut(cases[2].content);
    EXPECT_EQ(three.frames.size(), 3u);
    EXPECT_EQ(three.lines, (std::vector<int>{1, 1, 0}));
    // The pieces of a long line: the line is counted once, with its last piece.
    const Cut longLine = cut(cases[0].content);
    int counted = 0;
    for (int n : longLine.lines)
        counted += n;
    EXPECT_EQ(counted, 2);
    EXPECT_TRUE(std::count(longLine.continues.begin(), longLine.continues.end(), true) >= 8);
}

// A second source cannot open a file that another one holds open, until the holder closes it.
// Reading returns each byte, then -1 once the end has been reached.
TEST(FirmwareSource, OpenFailsForMissingFilesAndWhileLockedElsewhere)
{
    TempFiles files;
    FirmwareSource source;
    EXPECT_FALSE(source.fopen(files.path("missing.hex")));
    EXPECT_FALSE(source.fopen(QString()));
    const QString path = QString::fromStdString(files.write("x.hex", "AB\n"));
    FirmwareSource holder;
    ASSERT_TRUE(holder.fopen(path));
    EXPECT_FALSE(source.fopen(path));
    holder.fclose();
    ASSERT_TRUE(source.fopen(path));
    EXPECT_EQ(source.fgetc(), 'A');
    EXPECT_EQ(source.fgetc(), 'B');
    EXPECT_EQ(source.fgetc(), '\n');
    EXPECT_TRUE(source.IsEndOfFile());
    EXPECT_EQ(source.fgetc(), -1);
}

// Bytes go in one at a time, then finish() settles a trailing CR. Lines and columns count from 1,
// and lineFeeds keeps counting after the first fault. The cases pass only printable bytes from
// 0x20 to 0x7E other than '#', '%' and '!'. A CR passes only directly before LF, or alone as the
// very last byte.
TEST(FirmwareFileCheck, OnlyPrintableLinesWithoutFrameCharactersPass)
{
    struct Case {
        const char* name;
        std::string content;
        std::uint32_t badLine;  // 0: the file passes
        unsigned char badByte;
        std::uint32_t badColumn;
        std::uint32_t lineFeeds;
    };
    const Case cases[] = {
        {"CR LF records", test::intelHexFile(3, "\r\n"), 0, 0, 0, 4},
        {"LF records", test::intelHexFile(3, "\n"), 0, 0, 0, 4},
        {"blank lines and spaces", "AB CD\n\n\r\nEF\n", 0, 0, 0, 4},
        {"last line without ending", "AB\nCD", 0, 0, 0, 1},
        {"last line ended by a CR alone", "AB\nCD\r", 0, 0, 0, 1},
        {"every printable character but the frame starts",
         [] {
             // Every printable byte except the three frame starts, ended with CR LF, so the line
             // must pass.
             std::string all;
             for (char c = 0x20; c <= 0x7E; ++c)
                 if (c != '#' && c != '%' && c != '!')
                     all.push_back(c);
             return all + "\r\n";
         }(),
         0, 0, 0, 1},
        {"empty file", "", 0, 0, 0, 0},
        {"CR inside a line hides a frame", "X\r%000001PS000200140142C80000F50A\rX\n", 1, '\r', 2, 1},
        {"CR CR LF", "AB\nCD\r\r\n", 2, '\r', 3, 2},
        {"LF CR: the CR starts the next line", "AB\n\rCD\n", 2, '\r', 1, 2},
        {"two CRs at the very end", "AB\r\r", 1, '\r', 3, 0},
        {"service frame start", "AB\nC%D\n", 2, '%', 2, 2},
        {"control frame start", "#AB\n", 1, '#', 1, 1},
        {"answer frame start", "AB\nCD\nEF!\n", 3, '!', 3, 3},
        {"NUL", std::string("AB\0C\n", 5), 1, 0x00, 3, 1},
        {"tab", "A\tB\n", 1, '\t', 2, 1},
        {"DEL", "AB\x7F\n", 1, 0x7F, 3, 1},
        {"byte above ASCII", "\n\n\xC3\xA4\n", 3, 0xC3, 1, 3},
        {"the first fault is the one named", "A\x01\nB#\n", 1, 0x01, 2, 2},
    };
    for (const Case& c : cases) {
        FirmwareFileCheck check;
        for (char b : c.content)
            check.add(static_cast<unsigned char>(b));
        check.finish();
        EXPECT_EQ(check.ok(), c.badLine == 0) << c.name;
        EXPECT_EQ(check.badLine(), c.badLine) << c.name;
        EXPECT_EQ(check.lineFeeds(), c.lineFeeds) << c.name;
        if (c.badLine == 0) {
            EXPECT_TRUE(check.problem().isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(check.badByte(), c.badByte) << c.name;
        EXPECT_EQ(check.badColumn(), c.badColumn) << c.name;
        EXPECT_TRUE(check.problem().startsWith(QStringLiteral("Line %1 of the chosen file holds ").arg(c.badLine)))
            << c.name << ": " << check.problem().toStdString();
    }
    // The whole message, for each kind of fault (a '%' in it must survive the formatting).
    const std::pair<std::string, const char*> messages[] = {
        {"AB%\n", "the frame character '%' (column 3)"},
        {"A\rB", "a carriage return inside the line (column 2)"},
        {"\n\nA\x1B", "the byte 0x1B, which is not printable ASCII (column 2)"},
    };
    for (const auto& [content, says] : messages) {
        FirmwareFileCheck check;
        for (char b : content)
            check.add(static_cast<unsigned char>(b));
        check.finish();
        const std::uint32_t line = check.badLine();
        EXPECT_EQ(check.problem().toStdString(), "Line " + std::to_string(line) + " of the chosen file holds " + says +
                                                     ": it is no firmware file, nothing was sent.");
    }
}

// A file exactly at kMaxFirmwareFileSize opens and one byte more is refused as TooLarge. A FIFO, a
// directory and /dev/null are refused as NotRegular, and a missing file or empty path as Missing.
// isOpen and refusal agree with the result of fopen.
TEST(FirmwareSource, OnlyRegularFilesWithinTheSizeLimitOpen)
{
    TempFiles files;
    kelvix::test::FifoWithRescue fifo;
    ASSERT_TRUE(fifo.created());
    const QString atLimit = QString::fromStdString(files.write("limit.hex", ""));
    ASSERT_TRUE(QFile::resize(atLimit, kMaxFirmwareFileSize));
    const QString overLimit = QString::fromStdString(files.write("over.hex", ""));
    ASSERT_TRUE(QFile::resize(overLimit, kMaxFirmwareFileSize + 1));
    using Kind = link::FileRefusal::Kind;
    struct Case {
        QString path;
        std::optional<Kind> refusal;
    };
    const Case cases[] = {
        {atLimit, std::nullopt},
        {overLimit, Kind::TooLarge},
        {fifo.path(), Kind::NotRegular},
        {files.root(), Kind::NotRegular},
        {QStringLiteral("/dev/null"), Kind::NotRegular},
        {files.path("missing.hex"), Kind::Missing},
        {QString(), Kind::Missing},
    };
    for (const Case& c : cases) {
        FirmwareSource source;
        EXPECT_EQ(source.fopen(c.path), !c.refusal) << c.path.toStdString();
        EXPECT_EQ(source.isOpen(), !c.refusal) << c.path.toStdString();
        ASSERT_EQ(source.refusal().has_value(), c.refusal.has_value()) << c.path.toStdString();
        if (c.refusal) {
            EXPECT_EQ(source.refusal()->kind, *c.refusal) << c.path.toStdString();
        }
    }
}

// The bits are checked in a fixed order. In 0x118, CRC (0x10) wins over 0x100 and 0x8. In 0x60,
// 0x20 wins over 0x40. 0x8 gives "Unspecified error" only when no other error bit is set, as
// 0x1008 shows.
TEST(BootloaderErrors, TheFirstSetBitInTheDefinedOrderSelectsTheMessage)
{
    struct Case {
        std::uint32_t flags;
        const char* start;  // nullptr: no error
    };
    const Case cases[] = {
        {0x0, nullptr},
        {0x7, nullptr},
        {0xFFFFE007, nullptr},  // bits 0..2 and above 12 are no errors
        {0x118, "CRC error detected in the downloaded file."},
        {0x10, "CRC error detected"},
        {0x20, "The Firmware Identification String does not match."},
        {0x60, "The Firmware Identification String does not match."},
        {0x40, "This firmware is not made for this firmware branch."},
        {0x80, "The firmware is too old for this device."},
        {0x100, "AES decryption failure."},
        {0x200, "This firmware is too new for the currently installed firmware version."},
        {0x400, "Unencrypted firmware file detected."},
        {0x800, "Feature Firmware Update Limit reached. The downloaded file contains a too old firmware."},
        {0x1000, "Feature Firmware Update Limit reached. The downloaded file contains a too new firmware."},
        {0x1008, "Feature Firmware Update Limit reached. The downloaded file contains a too new firmware."},
        {0x8, "Unspecified error"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> message = bootloaderErrorMessage(c.flags);
        if (!c.start) {
            EXPECT_FALSE(message.has_value()) << std::hex << c.flags;
            continue;
        }
        ASSERT_TRUE(message.has_value()) << std::hex << c.flags;
        EXPECT_TRUE(message->startsWith(QLatin1String(c.start))) << std::hex << c.flags << message->toStdString();
    }
    // The full text appends the advice to reset the TEC on a second line.
    EXPECT_EQ(bootloaderErrorMessage(0x10),
              "CRC error detected in the downloaded file.\nPlease 'Reset TEC' and try again.");
}

}  // namespace
}  // namespace kelvix::maintenance
