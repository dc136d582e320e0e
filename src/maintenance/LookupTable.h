#pragma once
// The "Lookup Table" page's logic: loading a CSV file ("Load CSV File", at once), and per
// main cycle the page download, the two channels' table status and their start / cancel
// requests. The compiled table lives here until the next load.

#include "maintenance/ActionFlags.h"
#include "maintenance/LutDevice.h"
#include "maintenance/LutDownload.h"
#include "params/LutTable.h"
#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>

namespace kelvix::maintenance {

// Table status texts (parameter 52002); status 4 names the CSV line being executed.
QString lutStatusText(std::int32_t status, std::int32_t recordIndex);

class LookupTable {
public:
    LookupTable(ui::WindowModel& window, const params::ParameterModel& parameters, LutDevice& device,
                ActionFlags& flags, const QLocale& locale);

    // "Load CSV File": file dialog, load, messages.
    void LUT_OpenCSVFile();
    // Loads `path` as the button does after the dialog.
    void loadFile(const QString& path);
    // Once per main cycle while the service link is up.
    void LUT_Run();

    const params::lut::LutTable& table() const { return table_; }
    const LutDownload& download() const { return download_; }

private:
    struct Channel {
        int instance;
        bool ActionFlags::*start;
        bool ActionFlags::*cancel;
        ui::Element& tableId;
        ui::Element& repetitions;
        ui::Element& hint;
        ui::Element& status;
        int outputEnable;  // catalogue row of "Output Enable"
        int controlInput;  // catalogue row of "Output Stage Control Input Selection"
    };
    Channel channel(int instance);
    void LUT_StatusCH(const Channel& ch);
    void LUT_EventsCH(const Channel& ch);
    void LUT_ErrorMsg(const QString& msg);

    ui::WindowModel& window_;
    const params::ParameterModel& parameters_;
    LutDevice& device_;
    ActionFlags& flags_;
    QLocale locale_;
    params::lut::LutTable table_;
    bool loaded_ = false;  // the last load compiled its whole file
    ui::Element& downloadButton_;
    ui::Element& info_;
    LutDownload download_;
    std::array<Channel, 2> channels_;
};

}  // namespace kelvix::maintenance
