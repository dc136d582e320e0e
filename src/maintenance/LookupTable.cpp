/*
 * Drives the lookup-table page. loadFile compiles a CSV file into table_ and enables Download only
 * when the whole file compiled. LUT_Run is called each main cycle. It first clears a download
 * request when nothing complete is loaded, then advances the download step machine, refreshes both
 * channels' hint and status labels, and last consumes their start and cancel flags. Each Channel
 * binds one instance to its action-flag members, its page controls and the catalogue rows of its
 * two prerequisite parameters, all resolved once in the constructor. Device reads and writes go
 * through LutDevice, which drops the link on failure instead of reporting here.
 */
#include "maintenance/LookupTable.h"

#include <stdexcept>
#include <string>

#include "params/CatalogueRow.h"

namespace kelvix::maintenance {

namespace {

// Parameter identifiers looked up per channel in the catalogue; their rows feed the hint checks in
// LUT_StatusCH.
constexpr std::uint32_t kOutputEnableId = 0x00020002;
constexpr std::uint32_t kControlInputId = 0x00020000;
// The table status at which the device is executing a record; only then is the record index read.
constexpr std::int32_t kStatusExecuting = 4;
// Record 0 is line 2 of the file (line 1 is the title).
constexpr std::int32_t kFirstRecordLine = 2;

// The catalogue row of a parameter of a channel.
int rowOf(std::uint32_t id, int instance)
{
    // Linear search of the whole catalogue; the first row matching both identifier and instance
    // wins.
    for (const params::CatalogueRow& row : params::catalogue()) {
        if (row.identifier == id && row.instance == instance)
            return row.seq;
    }
    // Reached from channel() during construction, so a catalogue lacking either parameter for
    // channel 1 or 2 makes constructing LookupTable throw.
    throw std::logic_error("lookup table: no catalogue row for parameter " + std::to_string(id));
}

}  // namespace

QString lutStatusText(std::int32_t status, std::int32_t recordIndex)
{
    switch (status) {
    case 0: return QStringLiteral("Not Initialized");
    case 1: return QStringLiteral("Table Data not valid");
    case 2: return QStringLiteral("Analyzing Data Table");
    case 3: return QStringLiteral("Ready (Data Table OK)");
    case kStatusExecuting: return QStringLiteral("Executing Line %1").arg(recordIndex + kFirstRecordLine);
    case 5: return QStringLiteral("Max nr of Sub Tables execeeded");
    case 6: return QStringLiteral("Sub Table ID not found!");
    default: return QStringLiteral("Unknown Status Nr. %1").arg(status);
    }
}

// Instance 1 picks the LUT1 flags and any other instance the LUT2 flags, while the control names
// are built from the number itself.
LookupTable::Channel LookupTable::channel(int instance)
{
    const QString n = QString::number(instance);
    return Channel{
        .instance = instance,
        .start = instance == 1 ? &ActionFlags::button_LUT1_Start : &ActionFlags::button_LUT2_Start,
        .cancel = instance == 1 ? &ActionFlags::button_LUT1_Cancel : &ActionFlags::button_LUT2_Cancel,
        .tableId = window_["textBox_LUT" + n + "_TableToExe"],
        .repetitions = window_["textBox_LUT" + n + "_NrOfRep"],
        .hint = window_["label_LUT_Hint" + n],
        .status = window_["label_LUT" + n + "_Status"],
        .outputEnable = rowOf(kOutputEnableId, instance),
        .controlInput = rowOf(kControlInputId, instance),
    };
}

// Members initialise in header order: window_ comes before channels_, whose channel() calls use
// it, and info_ comes before download_, which keeps a reference to it.
LookupTable::LookupTable(ui::WindowModel& window, const params::ParameterModel& parameters, LutDevice& device,
                         ActionFlags& flags, const QLocale& locale)
    : window_(window),
      parameters_(parameters),
      device_(device),
      flags_(flags),
      locale_(locale),
      downloadButton_(window["button_LUT_Download"]),
      info_(window["label_LUT_Download_Info"]),
      download_(device, window["progressBar_LUT_Download"], info_),
      channels_{channel(1), channel(2)}
{
}

void LookupTable::LUT_ErrorMsg(const QString& msg)
{
    window_.messageBox(msg, QStringLiteral("Lookup Table Error"), ui::Buttons::OK, ui::Icon::Error);
}

void LookupTable::LUT_OpenCSVFile()
{
    ui::FileDialogRequest request;
    request.dialogName = QStringLiteral("openFileDialog_LUT");
    request.filter = QStringLiteral("hex file (*.csv)|*.csv");
    request.defaultName = QStringLiteral("Lookup Table");
    // A file is loaded only when the dialog returns a path; otherwise the current table and button
    // state stay.
    const std::optional<QString> path = window_.fileDialog(request);
    if (path)
        loadFile(*path);
}

void LookupTable::loadFile(const QString& path)
{
    const params::lut::LoadResult result = table_.loadFile(path, locale_);
    // Download is offered only for the file the user loaded last, and only when it loaded
    // completely: after a failed load the table from an earlier file (left as it was) is not
    // sent in its place.
    loaded_ = result.ok();
    downloadButton_.setEnabled(loaded_);
    if (!result.ok())
        LUT_ErrorMsg(result.message);
    // The load's info text is shown after success and failure alike.
    info_.setText(result.info);
}

void LookupTable::LUT_Run()
{
    if (!loaded_)
        flags_.button_LUT_Download = false;  // nothing complete to send (a remote request included)
    // Idle clears the flag when it starts a download, so each request is taken once; memory and
    // record count come from the last load.
    download_.LUT_DownloadManager(flags_.button_LUT_Download, table_.memory(), table_.LUT_NrOfRecords);
    // All statuses are refreshed before any start or cancel is handled, so the labels show the
    // state from before this cycle's writes.
    for (const Channel& ch : channels_)
        LUT_StatusCH(ch);
    for (const Channel& ch : channels_)
        LUT_EventsCH(ch);
}

void LookupTable::LUT_StatusCH(const Channel& ch)
{
    QString hint;
    // When both prerequisites are wrong the second assignment wins, so the control-input hint is
    // shown; an empty hint clears the label.
    if (parameters_[ch.outputEnable].device.text != QLatin1String("Live OFF/ON"))
        hint = QStringLiteral("Please set 'Output Enable' to 'Live OFF/ON'");
    if (parameters_[ch.controlInput].device.text != QLatin1String("Temperature Controller"))
        hint = QStringLiteral("Please set 'Output Stage Control Input Selection' to 'Temperature Controller'");
    ch.hint.setText(hint);

    const std::int32_t status = device_.LUT_ReadInt(lutpar::kStatus, ch.instance);
    // The record index costs a second read, so it is read only while executing; otherwise 0 is
    // passed and not shown.
    const std::int32_t index = status == kStatusExecuting ? device_.LUT_ReadInt(lutpar::kRecordIndex, ch.instance) : 0;
    ch.status.setText(lutStatusText(status, index));
}

void LookupTable::LUT_EventsCH(const Channel& ch)
{
    const QString name = QStringLiteral("CH%1 ").arg(ch.instance);
    // The member pointer bound in channel() selects this channel's own start flag.
    if (ActionFlags::take(flags_.*ch.start)) {
        // Both fields are parsed with the page's locale; a rejected value returns before any
        // write, so the device never gets a partial set.
        const auto tableId = params::lut::toInt32(ch.tableId.text(), locale_);
        if (!tableId) {
            LUT_ErrorMsg(name + QStringLiteral("Table ID to execute is out of Range"));
            return;
        }
        const auto repetitions = params::lut::toInt32(ch.repetitions.text(), locale_);
        if (!repetitions) {
            LUT_ErrorMsg(name + QStringLiteral("Nor of Executions is out of Range"));
            return;
        }
        // A failed write has dropped the link; the remaining writes are still attempted.
        static_cast<void>(device_.LUT_WriteInt(lutpar::kTableId, ch.instance, *tableId));
        static_cast<void>(device_.LUT_WriteInt(lutpar::kRepetitions, ch.instance, *repetitions));
        static_cast<void>(device_.LUT_WriteInt(lutpar::kStart, ch.instance, 1));
    }
    // Cancel is still handled after a successful start in the same cycle, but a start whose fields
    // failed to parse returned early and skips it.
    if (ActionFlags::take(flags_.*ch.cancel))
        static_cast<void>(device_.LUT_WriteInt(lutpar::kCancel, ch.instance, 1));
}

}  // namespace kelvix::maintenance
