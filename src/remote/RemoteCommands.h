#pragma once
// The remote command set: splits a message body into sub-commands and fields, runs each
// command against the RemoteEngine and builds the reply, one part per sub-command in order.
// Every failure inside a command becomes that command's reply part ("ERROR Exception: " or,
// for "Bootloader", "Rimo Exception: " and a one-line description); nothing escapes to the
// main cycle.

#include "params/NumberFormat.h"
#include "remote/RemoteEngine.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kelvix::remote {

inline constexpr char kErrorPrefix[] = "ERROR Exception: ";
inline constexpr char kBootloaderErrorPrefix[] = "Rimo Exception: ";

class RemoteCommands {
public:
    // `locale` gives the decimal separator of the sample values.
    RemoteCommands(RemoteEngine& engine, QLocale locale);

    // Dispatches every sub-command of the body (the received bytes, one character each, as
    // decodeWire gives them); returns the reply under construction: ">" followed by each reply
    // part and "<" (finishReply() makes it the wire text).
    QString ProcessMessage(const QString& body);

    // The number of points "DSO|GET ALL DATA" asks the sample cache for at most.
    static constexpr int kMaxSamplePoints = 1000;

    // Bounds of one message, so that no message holds the main cycle (and the device's
    // service) for long or builds a huge reply. Sub-commands after the first kMaxSubCommands
    // are not run and share one error part; a file command ("Import Config", "Export
    // Config") after the first kMaxFileCommands, and a "DSO|GET ALL DATA" whose largest
    // possible part would take the reply past kMaxReplyChars, are not run and get an error
    // part in their place.
    static constexpr int kMaxSubCommands = 100;
    static constexpr int kMaxFileCommands = 8;
    static constexpr qsizetype kMaxReplyChars = 1024 * 1024;

private:
    using Fields = QStringList;
    void dispatch(const Fields& fields);
    void addReply(const QString& part);

    void ImportConfig(const Fields& f);
    void ExportConfig(const Fields& f);
    void WriteConfig(const Fields& f);
    void ReadConfig(const Fields& f);
    void ResetTEC(const Fields& f);
    void IsConnected(const Fields& f);
    void SetParameter(const Fields& f);
    void GetParameter(const Fields& f);
    void TempADCCalibration(const Fields& f);
    void ImportExpertTMeas(const Fields& f);
    void IsFlashReady(const Fields& f);
    void DSO(const Fields& f);
    void ReadZoComParameter(const Fields& f);
    void Bootloader(const Fields& f);

    QString sampleGroups(const std::vector<SamplePoint>& points) const;
    // Counts a file command of the message; false (and the error part added) past the bound.
    bool takeFileCommand();

    int fileCommands_ = 0;

    RemoteEngine& engine_;
    params::NumberFormat format_;  // sample values: general format, regional decimal separator
    QString tx_;
};

}  // namespace kelvix::remote
