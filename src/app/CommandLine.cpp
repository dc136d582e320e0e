#include "app/CommandLine.h"

#include <functional>

namespace kelvix::app {

namespace {

struct Option {
    const char* name;
    bool takesValue;
    // Applies the option; false when its value cannot be used (ends the round).
    std::function<bool(const QString& value)> apply;
};

}  // namespace

void parseOptions(const QStringList& args, ui::WindowModel& window, ProgramOptions& options,
                  link::LinkState& link) {
    const std::vector<Option> table = {
        {"/IP", true,
         [&](const QString& v) {
             window["textBox_Ethernet_IP"].setText(v);
             window["comboBox_ServiceSoftware_Connection"].setSelectedIndex(1);  // "Ethernet"
             return true;
         }},
        {"/DevAddr", true, [&](const QString& v) { window["textBox_DeviceAddressForServiceCom"].setText(v); return true; }},
        {"/LoSpeed", true, [&](const QString& v) { window["textBox_InitialComSpeed"].setText(v); return true; }},
        {"/HiSpeed", true, [&](const QString& v) { window["textBox_HiComSpeed"].setText(v); return true; }},
        {"/Speed", true,
         [&](const QString& v) {
             window["textBox_InitialComSpeed"].setText(v);
             window["textBox_HiComSpeed"].setText(v);
             return true;
         }},
        {"/RimoTCP_Interface", true,
         [&](const QString& v) {
             options.RimoTCP_Enabled = true;
             bool ok = false;
             const ushort port = v.toUShort(&ok);
             if (!ok)
                 return false;
             options.RimoTCP_Port = port;
             return true;
         }},
        {"/NoUSBDelay", false, [&](const QString&) { link.noScanDelay = true; return true; }},
        {"/DummyBranchID", false, [&](const QString&) { link.queryBranchId = true; return true; }},
    };

    for (qsizetype index = 1; index + 1 < args.size(); ++index)
        if (args[index] == QLatin1String("/Port"))
            options.serialPorts << args[++index];

    for (qsizetype index = 0; index < args.size(); ++index) {
        for (const Option& option : table) {
            if (args[index] != QLatin1String(option.name))
                continue;
            if (option.takesValue) {
                if (index + 1 >= args.size())
                    break;  // the value is missing: the round ends
                ++index;
            }
            if (!option.apply(option.takesValue ? args[index] : QString()))
                break;
        }
    }
}

}  // namespace kelvix::app
