// Command-line options: exact matches, value arguments that are tested again by the
// options later in the same round, and silent failures that end only their round.

#include "app/CommandLine.h"
#include "app/MainWindowLayout.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

struct OptionCase {
    const char* label;
    QStringList args;  // without the program path
    QString ip = {};
    int interfaceIndex = 0;  // 0 = "USB", 1 = "Ethernet"
    QString address = {};
    QString loSpeed = QStringLiteral("57600");
    QString hiSpeed = QStringLiteral("1000000");
    bool remoteEnabled = false;
    int remotePort = 0;
    QString remoteBind = {};
    bool noUsbDelay = false;
    bool dummyBranch = false;
    QStringList serialPorts = {};
};

class OptionParsing : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionParsing, AppliesExactlyTheExpectedEffects)
{
    const OptionCase& c = GetParam();
    ui::WindowModel window;
    app::buildMainWindow(window);
    window["comboBox_ServiceSoftware_Connection"].setSelectedIndex(0);
    ProgramOptions remote;
    link::LinkState link;

    parseOptions(QStringList{"/opt/kelvix/bin/kelvix"} + c.args, window, remote, link);

    EXPECT_EQ(window["textBox_Ethernet_IP"].text(), c.ip);
    EXPECT_EQ(window["comboBox_ServiceSoftware_Connection"].selectedIndex(), c.interfaceIndex);
    EXPECT_EQ(window["textBox_DeviceAddressForServiceCom"].text(), c.address);
    EXPECT_EQ(window["textBox_InitialComSpeed"].text(), c.loSpeed);
    EXPECT_EQ(window["textBox_HiComSpeed"].text(), c.hiSpeed);
    EXPECT_EQ(remote.remoteEnabled, c.remoteEnabled);
    EXPECT_EQ(remote.remotePort, c.remotePort);
    EXPECT_EQ(remote.remoteBind, c.remoteBind);
    EXPECT_EQ(link.noScanDelay, c.noUsbDelay);
    EXPECT_EQ(link.queryBranchId, c.dummyBranch);
    EXPECT_EQ(remote.serialPorts, c.serialPorts);
}

const OptionCase kCases[] = {
    {.label = "none", .args = {}},
    {.label = "ip", .args = {"/IP", "192.0.2.7"}, .ip = "192.0.2.7", .interfaceIndex = 1},
    {.label = "speed", .args = {"/Speed", "1000000"}, .loSpeed = "1000000", .hiSpeed = "1000000"},
    {.label = "lo_hi", .args = {"/LoSpeed", "9600", "/HiSpeed", "115200"}, .loSpeed = "9600", .hiSpeed = "115200"},
    {.label = "devaddr_last", .args = {"/DevAddr"}},
    {.label = "devaddr_last_after_ip", .args = {"/IP", "h", "/DevAddr"}, .ip = "h", .interfaceIndex = 1},
    {.label = "remote_port", .args = {"/RimoTCP_Interface", "8080"}, .remoteEnabled = true, .remotePort = 8080},
    {.label = "remote_port_too_big", .args = {"/RimoTCP_Interface", "70000"}, .remoteEnabled = true},
    {.label = "remote_word", .args = {"/RimoTCP_Interface", "abc"}, .remoteEnabled = true},
    // The server is enabled before its port is read, so also without a port.
    {.label = "remote_last", .args = {"/RimoTCP_Interface"}, .remoteEnabled = true},
    {.label = "remote_last_after_ip",
     .args = {"/IP", "h", "/RimoTCP_Interface"},
     .ip = "h",
     .interfaceIndex = 1,
     .remoteEnabled = true},
    // The failed port value is the option itself: the round ends before it is compared.
    {.label = "remote_option_as_value", .args = {"/RimoTCP_Interface", "/NoUSBDelay"}, .remoteEnabled = true},
    {.label = "remote_bind",
     .args = {"/RimoTCP_Bind", "127.0.0.3", "/RimoTCP_Interface", "5001"},
     .remoteEnabled = true,
     .remotePort = 5001,
     .remoteBind = "127.0.0.3"},
    {.label = "remote_bind_last",
     .args = {"/RimoTCP_Interface", "5001", "/RimoTCP_Bind"},
     .remoteEnabled = true,
     .remotePort = 5001},
    // A value is compared with the options still left in its round.
    {.label = "value_retested",
     .args = {"/IP", "/DevAddr", "7"},
     .ip = "/DevAddr",
     .interfaceIndex = 1,
     .address = "7"},
    {.label = "value_chain",
     .args = {"/DevAddr", "/Speed", "9600"},
     .address = "/Speed",
     .loSpeed = "9600",
     .hiSpeed = "9600"},
    // An option earlier in the table than the one whose value it is stays unapplied.
    {.label = "earlier_option_as_value", .args = {"/LoSpeed", "/IP", "h"}, .loSpeed = "/IP"},
    {.label = "case_sensitive", .args = {"/ip", "h", "/devaddr", "3", "/NOUSBDELAY"}},
    {.label = "switches", .args = {"/NoUSBDelay", "/DummyBranchID"}, .noUsbDelay = true, .dummyBranch = true},
    {.label = "serial_ports",
     .args = {"/Port", "/dev/pts/7", "/DevAddr", "2", "/Port", "/dev/ttyS1"},
     .address = "2",
     .serialPorts = {"/dev/pts/7", "/dev/ttyS1"}},
    {.label = "unknown_ignored", .args = {"--verbose", "/DevAddr", "12"}, .address = "12"},
};

INSTANTIATE_TEST_SUITE_P(Table, OptionParsing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kelvix::app
