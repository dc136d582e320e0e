/*
 * Runs the remote command set: ProcessMessage starts the reply in tx_ with ">", splits the body at
 * "<" into sub-commands and each one at "|" into fields, and hands at most kMaxSubCommands of them
 * to dispatch in order. dispatch looks the first field up in its table, cleans the fields (bytes
 * above 0x7F become "?", and the table's path field is decoded as a file-system name) and calls
 * the handler. Handlers read fields through field, unsignedField and int32Field, which throw
 * RemoteFailure; they call the RemoteEngine and append their part through addReply. Any exception
 * a handler throws becomes that command's part, with the command's error prefix.
 */
#include "remote/RemoteCommands.h"

#include "remote/RemoteFraming.h"
#include "remote/RemoteNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace kelvix::remote {

namespace {

const QString kOK = QStringLiteral("OK");
// Parts that answer with the link state hold this placeholder; finishReply swaps it for the state
// as it is when the reply is sent, not when the command ran.
const QString kPlaceholder = QLatin1String(kComPlaceholder);
const QString kField1NotSupported = QStringLiteral("Error Field 1 Parameter not supported");
const QString kParameterNotSupported = QStringLiteral("Error Parameter not supported");

// Field k of a sub-command; a field the command needs but the sub-command lacks is a failure.
const QString& field(const QStringList& fields, qsizetype k)
{
    // Field 0 is the command word. For example, "Get Parameter" sent alone gives one field, so
    // asking for field 1 throws, and the reply part is "ERROR Exception: field 1 is missing".
    if (k >= fields.size())
        throw RemoteFailure(QStringLiteral("field %1 is missing").arg(k));
    return fields[k];
}

// A decimal number from 0 to `max` (surrounding blanks allowed), else a failure.
std::uint32_t unsignedField(const QStringList& fields, qsizetype k, std::uint32_t max)
{
    const QString& text = field(fields, k);
    bool ok = false;
    // The value is parsed into 64 bits and compared with max before it is narrowed, so the cast
    // below never truncates. With max 255, " 42 " gives 42 and "256" fails.
    const qulonglong value = text.trimmed().toULongLong(&ok, 10);
    if (!ok || value > max)
        throw RemoteFailure(QStringLiteral("field %1 \"%2\" is not a number from 0 to %3").arg(k).arg(text).arg(max));
    return static_cast<std::uint32_t>(value);
}

std::int32_t int32Field(const QStringList& fields, qsizetype k)
{
    const QString& text = field(fields, k);
    bool ok = false;
    // toInt reports failure for values beyond 32 bits, so "2147483648" is refused instead of
    // wrapping.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw RemoteFailure(QStringLiteral("field %1 \"%2\" is not a 32-bit integer").arg(k).arg(text));
    return value;
}

// A field as text: a received byte above 0x7F reads as "?".
QString asciiField(QString text)
{
    // decodeWire gives one character per received byte, so each character here is 0 to 0xFF; the
    // values 0x80 to 0xFF turn into "?".
    for (QChar& c : text)
        if (c.unicode() > 0x7F)
            c = QLatin1Char('?');
    return text;
}

// A path field: its received bytes (one character each) taken in the file system's encoding;
// bytes that are no text there are refused rather than turned into another name.
QString pathField(const QString& received)
{
    // received came from a Latin-1 decode, so toLatin1 gives back the exact received bytes;
    // decodeName then reads them in the local file-system encoding.
    const QByteArray bytes = received.toLatin1();
    const QString path = QFile::decodeName(bytes);
    // The first test refuses bytes that decodeName could not map back to themselves. The second
    // refuses text that was not one byte per character, because toLatin1 would have changed it.
    if (QFile::encodeName(path) != bytes || QString::fromLatin1(bytes) != received)
        throw RemoteFailure(
            QStringLiteral("the path \"%1\" is not text in the file system's encoding").arg(asciiField(received)));
    return path;
}

// The path made absolute against the program's current folder.
QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        throw RemoteFailure(QStringLiteral("the path is empty"));
    // A relative path is resolved against the process's current folder at the time of the call,
    // and an absolute one is kept as it is. For example, "cfg/a.ini" with current folder /data
    // gives /data/cfg/a.ini.
    return QFileInfo(QDir::current(), path).absoluteFilePath();
}

// A failure description on one line.
QString oneLine(QString text)
{
    // The reply is framed by CR LF, so a line break in a description would split it. "\r\n" is
    // replaced first so that one CRLF becomes a single ". ": "a\r\nb" gives "a. b".
    text.replace(QLatin1String("\r\n"), QLatin1String(". "));
    text.replace(QLatin1Char('\n'), QLatin1String(". "));
    text.replace(QLatin1Char('\r'), QLatin1String(". "));
    // An exception with an empty what() still gets a readable part.
    return text.isEmpty() ? QStringLiteral("unknown failure") : text;
}

const char* stateName(FirmwareUpdateState state)
{
    switch (state) {
    case FirmwareUpdateState::Idle: return "Idle";
    case FirmwareUpdateState::Running: return "Running";
    case FirmwareUpdateState::Successful: return "Successful";
    case FirmwareUpdateState::Error: return "Error";
    }
    // Reached only for a value outside the four enumerators, such as a cast from another number.
    return "Idle";
}

}  // namespace

RemoteCommands::RemoteCommands(RemoteEngine& engine, QLocale locale) : engine_(engine), format_(std::move(locale)) {}

// Each part is followed by "<". finishReply later removes the last character, so the final
// separator never goes on the wire.
void RemoteCommands::addReply(const QString& part)
{
    tx_ += part;
    tx_ += QLatin1Char('<');
}

QString RemoteCommands::ProcessMessage(const QString& body)
{
    // Both are reset on each message, so the file-command bound counts per message and no text
    // carries over from an earlier reply.
    tx_ = QStringLiteral(">");
    fileCommands_ = 0;
    // The split keeps empty parts. An empty body gives one empty sub-command, and a trailing "<"
    // gives an empty last one; both answer "Command not supported".
    const QStringList subCommands = body.split(QLatin1Char('<'));
    // With 130 sub-commands, the first 100 run and one part "ERROR Too many sub-commands: 30 not
    // run (at most 100 per message)" follows their parts.
    const qsizetype run = std::min<qsizetype>(subCommands.size(), kMaxSubCommands);
    for (qsizetype k = 0; k < run; ++k)
        dispatch(subCommands[k].split(QLatin1Char('|')));
    if (subCommands.size() > run)
        addReply(QStringLiteral("ERROR Too many sub-commands: %1 not run (at most %2 per message)")
                     .arg(subCommands.size() - run)
                     .arg(kMaxSubCommands));
    // Returns the finished text and leaves tx_ empty, without copying it.
    return std::exchange(tx_, QString());
}

bool RemoteCommands::takeFileCommand()
{
    // The count grows on every call, even past the bound, so with a bound of 8 the ninth and later
    // file commands each get the error part. A path that dispatch refuses throws before the
    // handler runs, so it does not count.
    if (++fileCommands_ <= kMaxFileCommands)
        return true;
    addReply(QStringLiteral("ERROR Too many file commands: not run (at most %1 per message)").arg(kMaxFileCommands));
    return false;
}

void RemoteCommands::dispatch(const Fields& fields)
{
    using Handler = void (RemoteCommands::*)(const Fields&);
    struct Entry {
        const char* word;
        Handler handler;
        qsizetype pathField = -1;  // the field that holds a file path
    };
    // pathField names the one field taken as a file path with its bytes kept; entries that omit it
    // keep -1, so all their fields are cleaned to ASCII. For "Bootloader", field 2 is the hex file
    // passed to bootloaderStart.
    static constexpr Entry kTable[] = {
        {"Import Config", &RemoteCommands::ImportConfig, 1},
        {"Export Config", &RemoteCommands::ExportConfig, 1},
        {"Write Config", &RemoteCommands::WriteConfig},
        {"Read Config", &RemoteCommands::ReadConfig},
        {"Reset TEC", &RemoteCommands::ResetTEC},
        {"Is Connected", &RemoteCommands::IsConnected},
        {"Set Parameter", &RemoteCommands::SetParameter},
        {"Get Parameter", &RemoteCommands::GetParameter},
        {"Temp ADC Calibration", &RemoteCommands::TempADCCalibration},
        {"Import Expert TMeas", &RemoteCommands::ImportExpertTMeas},
        {"IsFlashReady", &RemoteCommands::IsFlashReady},
        {"DSO", &RemoteCommands::DSO},
        {"Read ZoComParameter", &RemoteCommands::ReadZoComParameter},
        {"Bootloader", &RemoteCommands::Bootloader, 2},
    };
    const QString word = asciiField(fields.front());  // split() always yields at least one field
    for (const Entry& entry : kTable) {
        // The match is exact and case-sensitive on the whole first field, and the first matching
        // entry handles it.
        if (word != QLatin1String(entry.word))
            continue;
        // The prefix is chosen by comparing the handler pointer, so only "Bootloader" failures
        // start with kBootloaderErrorPrefix.
        const QString prefix =
            QLatin1String(entry.handler == &RemoteCommands::Bootloader ? kBootloaderErrorPrefix : kErrorPrefix);
        // args is built inside the try block, so a path refused by pathField is answered with the
        // same prefix as a failure inside the handler.
        try {
            Fields args;
            args.reserve(fields.size());
            for (qsizetype k = 0; k < fields.size(); ++k)
                args << (k == entry.pathField ? pathField(fields[k]) : asciiField(fields[k]));
            (this->*entry.handler)(args);
        } catch (const std::exception& e) {
            // RemoteFailure stores its description with toStdString, which is UTF-8, so fromUtf8
            // recovers the text; encodeAscii later turns any non-ASCII character into "?".
            addReply(prefix + oneLine(QString::fromUtf8(e.what())));
        } catch (...) {
            addReply(prefix + QStringLiteral("unknown failure"));
        }
        return;
    }
    // An unknown word gets a part without an error prefix.
    addReply(QStringLiteral("Command not supported"));
}

void RemoteCommands::ImportConfig(const Fields& f)
{
    // The file bound is checked before the path, so an import that later fails still uses up one
    // of the message's file commands.
    if (!takeFileCommand())
        return;
    const QString path = absolutePath(field(f, 1));
    // isFile is false both for a missing path and for a folder, and both get this part.
    if (!QFileInfo(path).isFile()) {
        addReply(QStringLiteral("ERROR file does not exist"));
        return;
    }
    // If importIniConfig throws, the exception skips the OK below and dispatch answers with the
    // failure instead.
    engine_.importIniConfig(path);
    addReply(kOK);
}

void RemoteCommands::ExportConfig(const Fields& f)
{
    if (!takeFileCommand())
        return;
    const QString path = absolutePath(field(f, 1));
    // Only the parent folder must exist; the file itself may be new or may be replaced.
    if (!QFileInfo(path).absoluteDir().exists()) {
        addReply(QStringLiteral("ERROR Directory does not exist"));
        return;
    }
    engine_.exportIniConfig(path);
    addReply(kOK);
}

void RemoteCommands::WriteConfig(const Fields&)
{
    // The flag is only a request for a later cycle, so the part is the placeholder, which reports
    // the link state at send time rather than a result of the write.
    engine_.raiseFlag(RemoteFlag::WriteConfig);
    addReply(kPlaceholder);
}

void RemoteCommands::ReadConfig(const Fields&)
{
    engine_.raiseFlag(RemoteFlag::ReadConfig);
    addReply(kPlaceholder);
}

void RemoteCommands::ResetTEC(const Fields&)
{
    engine_.raiseFlag(RemoteFlag::Reset);
    addReply(kOK);
}

void RemoteCommands::IsConnected(const Fields&)
{
    // Unless a reset is pending, the answer is the link state resolved at send time.
    addReply(engine_.resetIsPending() ? QStringLiteral("Reset is pending") : kPlaceholder);
}

void RemoteCommands::SetParameter(const Fields& f)
{
    const QString& name = field(f, 1);
    // The value is read even for action-flag targets, so a Set Parameter without field 2 always
    // fails with a missing-field part.
    QString value = field(f, 2);
    // A raw ">" cannot travel inside a body, because takeMessage starts the body after the last
    // ">" before the carriage return, so "$3E" stands for it. "1$3E2" becomes "1>2". This applies
    // only to this value field.
    value.replace(QLatin1String("$3E"), QLatin1String(">"));
    const SetTarget* target = findSetTarget(name);
    if (!target) {
        addReply(kParameterNotSupported);
        return;
    }
    // The table holds the field name as a narrow string of known length, converted here as
    // Latin-1. Action-flag entries have an empty name, which is not used.
    const QString fieldName = QString::fromLatin1(target->field.data(), static_cast<qsizetype>(target->field.size()));
    switch (target->kind) {
    case SetTarget::Kind::TextField:
        // Each of the three Staged results has its own part.
        switch (engine_.stageText(fieldName, value)) {
        case RemoteEngine::Staged::Accepted: addReply(kOK); break;
        case RemoteEngine::Staged::OutOfRange: addReply(QStringLiteral("Error value out of Range")); break;
        case RemoteEngine::Staged::LimitsUnknown:
            addReply(QStringLiteral("Error limits not known: read the configuration first"));
            break;
        }
        break;
    case SetTarget::Kind::DropDown:
        addReply(engine_.selectEntry(fieldName, value) ? kOK : QStringLiteral("Error value not available"));
        break;
    case SetTarget::Kind::ActionFlag:
        // The value text is ignored; only the table entry's flag is raised.
        engine_.raiseFlag(target->flag);
        addReply(kOK);
        break;
    }
}

void RemoteCommands::GetParameter(const Fields& f)
{
    const GetTarget* target = findGetTarget(field(f, 1));
    if (!target) {
        addReply(kParameterNotSupported);
        return;
    }
    // A field that never received a value gives an empty part.
    addReply(engine_.rawValue(QString::fromLatin1(target->field.data(), static_cast<qsizetype>(target->field.size()))));
}

void RemoteCommands::TempADCCalibration(const Fields& f)
{
    // Field 1 must match this exact text; field 2 is the entry to select.
    if (field(f, 1) != QLatin1String("Load Hardware depending Default Settings")) {
        addReply(kField1NotSupported);
        return;
    }
    addReply(engine_.loadHardwareDefaults(field(f, 2)) ? kOK : QStringLiteral("Error value not available"));
}

void RemoteCommands::ImportExpertTMeas(const Fields& f)
{
    const QString& answer = field(f, 1);
    // "Yes" lifts the same-serial limit on expert imports, so it clears the check box, and "No"
    // sets it.
    if (answer == QLatin1String("Yes"))
        engine_.setImportExpertOnlySameSerial(false);
    else if (answer == QLatin1String("No"))
        engine_.setImportExpertOnlySameSerial(true);
    else {
        addReply(kField1NotSupported);
        return;
    }
    addReply(kOK);
}

void RemoteCommands::IsFlashReady(const Fields&)
{
    addReply(engine_.resetButtonEnabled() ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void RemoteCommands::DSO(const Fields& f)
{
    const QString& selector = field(f, 1);
    if (selector == QLatin1String("SET RECORD MODE")) {
        // A record mode that is not a 32-bit integer throws before the engine is called, so no
        // part is added here and dispatch answers with the failure.
        engine_.writeRecordMode(int32Field(f, 2));
        addReply(kPlaceholder);
    } else if (selector == QLatin1String("GET ALL DATA")) {
        // The largest part this can give: the placeholder and "|", then six groups of at most
        // kMaxSamplePoints values, each value with its separator.
        constexpr qsizetype kWidestValue = 16;  // "-1.234567E-38" with room for a wider sign or separator
        // sizeof counts the terminating NUL, so the 20-character placeholder gives 21, which also
        // covers the "|". The bound is 21 + 6 × 1000 × 17 = 102021, so the command is refused once
        // tx_ holds more than 1048576 − 102021 = 946555 characters.
        constexpr qsizetype kLargestPart = sizeof kComPlaceholder + 6 * kMaxSamplePoints * (kWidestValue + 1);
        // The size is checked before the samples are fetched, so a refused command leaves the
        // cache untouched.
        if (tx_.size() + kLargestPart > kMaxReplyChars) {
            addReply(
                QStringLiteral("ERROR Reply too large: not run (at most %1 characters per reply)").arg(kMaxReplyChars));
            return;
        }
        const std::vector<SamplePoint> points = engine_.newestSamples(kMaxSamplePoints);
        // When the cache has no points, this command adds no part.
        if (!points.empty())
            addReply(kPlaceholder + QLatin1Char('|') + sampleGroups(points));
    } else {
        addReply(kField1NotSupported);
    }
}

// Values are grouped by kind, not by point: the first value of every point joined by ";", then
// "|", and so on for all six kinds. Two points give "a1;a2|b1;b2|c1;c2|d1;d2|e1;e2|f1;f2|", with a
// "|" after the last group too.
QString RemoteCommands::sampleGroups(const std::vector<SamplePoint>& points) const
{
    QString text;
    for (std::size_t value = 0; value < std::tuple_size_v<SamplePoint>; ++value) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(';');
            // Formatting uses the locale given to the constructor, so the decimal separator
            // follows that region.
            text += format_.general(points[k][value], params::Width::Single);
        }
        text += QLatin1Char('|');
    }
    return text;
}

void RemoteCommands::ReadZoComParameter(const Fields& f)
{
    // The bounds 65535 and 255 are checked before narrowing, so " 300" for the instance fails
    // instead of wrapping to 44.
    const auto id = static_cast<std::uint16_t>(unsignedField(f, 1, std::numeric_limits<std::uint16_t>::max()));
    const auto instance = static_cast<std::uint8_t>(unsignedField(f, 2, std::numeric_limits<std::uint8_t>::max()));
    const std::optional<ParameterMeta> meta = engine_.readParameterMeta(id, instance);
    // The throw is answered by dispatch as "ERROR Exception: the device did not answer the read of
    // parameter ...".
    if (!meta)
        throw RemoteFailure(
            QStringLiteral("the device did not answer the read of parameter %1 instance %2").arg(id).arg(instance));
    // bit_cast keeps the bit pattern, so type 0 reads the bits as a float. Type 1 reads the same
    // bits as a signed 32-bit integer, where all bits set gives -1.
    if (meta->type == 0)
        addReply(params::NumberFormat::cExponent(static_cast<double>(std::bit_cast<float>(meta->bits))));
    else if (meta->type == 1)
        addReply(QString::number(static_cast<std::int32_t>(meta->bits)));
    else
        addReply(QStringLiteral("Error Parameter Type not supported"));
}

void RemoteCommands::Bootloader(const Fields& f)
{
    const QString& selector = field(f, 1);
    if (selector == QLatin1String("Start")) {
        engine_.bootloaderStart(field(f, 2));
        addReply(kOK);
    } else if (selector == QLatin1String("Get Status")) {
        const FirmwareUpdateStatus status = engine_.bootloaderStatus();
        // With a maximum of 0 the percentage is 0, which avoids dividing by zero. A progress of 37
        // of 150 gives 24.67, shown with no decimals as "25".
        const double percent = status.progressMaximum > 0 ? status.progress * 100.0 / status.progressMaximum : 0.0;
        QString error = status.errorText;
        error.replace(QLatin1Char('\n'), QLatin1String(". "));
        // The part is state, percent and error text separated by "|", for example "Running|25|"
        // while no error is recorded.
        addReply(QStringLiteral("%1|%2|%3")
                     .arg(QLatin1String(stateName(status.state)), QString::number(percent, 'f', 0), error));
    } else {
        // The selector has already been cleaned to ASCII by dispatch; this part carries no error
        // prefix.
        addReply(QStringLiteral("Unknown sub command: ") + selector);
    }
}

}  // namespace kelvix::remote
