/*
 * Turns command-line arguments into settings. A usage table describes each slash option.
 * parseOptions builds a table of Option records whose apply functions write into the window's
 * connection fields, the remote-server options or the link switches. Each Option learns from its
 * usage entry whether it takes a value, so the two tables must agree by name. "/Port" is read in a
 * separate first pass, and every other option is matched in rounds over the argument list.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace kelvix::app {

namespace {

// slashOptions() reports the options in this order. Every name a parser Option uses must appear
// here, because Option's constructor looks its entry up and throws if it is missing.
constexpr OptionHelp kSlashOptions[] = {
    {"/IP", "HOST", "connect over Ethernet to HOST (host name or IP address)"},
    {"/DevAddr", "ADDR", "address of the device to talk to"},
    {"/LoSpeed", "BAUD", "baud rate at which a USB device is first addressed"},
    {"/HiSpeed", "BAUD", "baud rate used after identification"},
    {"/Speed", "BAUD", "both baud rates"},
    {"/RimoTCP_Interface", "PORT", "serve the remote-control text protocol on TCP port PORT"},
    {"/RimoTCP_Bind", "ADDRESS", "listen for remote control on this IPv4 address only (default: all)"},
    {"/NoUSBDelay", nullptr, "wait 1 ms instead of the normal delays between connection attempts"},
    {"/DummyBranchID", nullptr, "also ask a USB device for its branch identifier"},
    {"/Port", "PATH", "also scan the serial port PATH after the USB bridges (repeatable)"},
};

// The usage entry of an option of the parser's table; a parser option without one is a
// programming error.
const OptionHelp& helpFor(const char* name)
{
    // Linear search by exact, case-sensitive strcmp, so at most ten comparisons per lookup.
    const auto* it = std::find_if(std::begin(kSlashOptions), std::end(kSlashOptions),
                                  [name](const OptionHelp& h) { return std::strcmp(h.name, name) == 0; });
    if (it == std::end(kSlashOptions))
        throw std::logic_error(std::string("option without a usage entry: ") + name);
    return *it;
}

struct Option {
    // takesValue is derived, not passed in. For example, "/NoUSBDelay" has a null value entry, so
    // takesValue is false and apply receives an empty string.
    Option(const char* optionName, std::function<bool(const QString& value)> applyFn,
           std::function<void()> beforeValueFn = {})
        : name(optionName),
          takesValue(helpFor(optionName).value != nullptr),
          apply(std::move(applyFn)),
          beforeValue(std::move(beforeValueFn))
    {
    }
    const char* name;
    bool takesValue;
    // Applies the option; false when its value cannot be used (ends the round).
    std::function<bool(const QString& value)> apply;
    // The effect that comes before the value is read, so it stays when the value is missing.
    std::function<void()> beforeValue;
};

}  // namespace

std::span<const OptionHelp> slashOptions()
{
    return kSlashOptions;
}

void parseOptions(const QStringList& args, ui::WindowModel& window, ProgramOptions& options, link::LinkState& link)
{
    // The table is built on each call because its lambdas capture window, options and link by
    // reference, so it must not outlive this call.
    const std::vector<Option> table = {
        {"/IP",
         [&](const QString& v) {
             window["textBox_Ethernet_IP"].setText(v);
             // Index 1 of the connection combo box. ConnectionSettings reads its selected text,
             // and ChangeServiceCommunication compares that text with "Ethernet".
             window["comboBox_ServiceSoftware_Connection"].setSelectedIndex(1);  // "Ethernet"
             return true;
         }},
        {"/DevAddr",
         [&](const QString& v) {
             window["textBox_DeviceAddressForServiceCom"].setText(v);
             return true;
         }},
        {"/LoSpeed",
         [&](const QString& v) {
             window["textBox_InitialComSpeed"].setText(v);
             return true;
         }},
        {"/HiSpeed",
         [&](const QString& v) {
             window["textBox_HiComSpeed"].setText(v);
             return true;
         }},
        {"/Speed",
         [&](const QString& v) {
             window["textBox_InitialComSpeed"].setText(v);
             window["textBox_HiComSpeed"].setText(v);
             return true;
         }},
        // The server is enabled before the port is read: a port that is missing or not a
        // number leaves it enabled on port 0.
        {"/RimoTCP_Interface",
         [&](const QString& v) {
             bool ok = false;
             // toUShort fails for non-numbers and for values above 65535. For example, "70000"
             // gives ok false, so the round ends with the server already enabled and remotePort
             // unchanged.
             const ushort port = v.toUShort(&ok);
             if (!ok)
                 return false;
             options.remotePort = port;
             return true;
         },
         [&] { options.remoteEnabled = true; }},
        {"/RimoTCP_Bind",
         [&](const QString& v) {
             options.remoteBind = v;
             return true;
         }},
        {"/NoUSBDelay",
         [&](const QString&) {
             link.noScanDelay = true;
             return true;
         }},
        {"/DummyBranchID",
         [&](const QString&) {
             link.queryBranchId = true;
             return true;
         }},
    };

    // Starts at 1 to skip the program path. The bound keeps ++index inside the list, so a trailing
    // "/Port" with no path is ignored, and "/Port a /Port b" adds both in order.
    for (qsizetype index = 1; index + 1 < args.size(); ++index)
        if (args[index] == QLatin1String("/Port"))
            options.serialPorts << args[++index];

    // Starts at 0, so the program path itself is also compared with every option.
    for (qsizetype index = 0; index < args.size(); ++index) {
        for (const Option& option : table) {
            if (args[index] != QLatin1String(option.name))
                continue;
            // Runs before the value check, so its effect survives a missing value.
            if (option.beforeValue)
                option.beforeValue();
            if (option.takesValue) {
                if (index + 1 >= args.size())
                    break;  // the value is missing: the round ends
                ++index;
            }
            // A failed apply breaks only the inner loop, and the outer loop goes on with the next
            // argument. After a successful apply, later table entries are compared against
            // args[index], which may be the value just consumed.
            if (!option.apply(option.takesValue ? args[index] : QString()))
                break;
        }
    }
}

}  // namespace kelvix::app
