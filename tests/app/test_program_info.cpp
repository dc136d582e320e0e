// What the program decides before Qt starts: --help and --version, and whether a window
// could open (the environment and "-platform" decide), and that the usage text lists exactly
// the options the command line accepts.

#include "app/CommandLine.h"
#include "app/MainCycle.h"
#include "app/MainWindowLayout.h"
#include "app/ProgramInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kelvix::app {
namespace {

using Env = std::map<std::string, std::string>;

// Returns a lookup that reads the given map by reference, so the map must outlive every call. The
// tables, `kNoDisplay` and `kX11` all live for the whole run. A name that is not in the map yields
// nullptr, while a name mapped to "" yields an empty string, which the "x11_empty" case tells
// apart from an unset variable.
EnvLookup lookupIn(const Env& env)
{
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

struct DisplayCase {
    const char* label;
    Env env;
    std::vector<std::string_view> args;
    bool display;
};

class DisplayCheck : public ::testing::TestWithParam<DisplayCase> {};

// One case per table row. `haveDisplay` gets the arguments and the environment only through the
// lookup, so no real environment variable is read or changed.
TEST_P(DisplayCheck, FollowsTheEnvironmentAndThePlatformArgument)
{
    const DisplayCase& c = GetParam();
    EXPECT_EQ(haveDisplay(c.args, lookupIn(c.env)), c.display);
}

// "platform_argument_wins" shows that a "-platform" value overrides `QT_QPA_PLATFORM`.
// "platform_argument_without_value" shows that a dangling "-platform" leaves the environment in
// charge. A platform list such as "xcb;offscreen" counts when any entry could open a window.
const DisplayCase kDisplayCases[] = {
    {"nothing_set", {}, {}, false},
    {"x11", {{"DISPLAY", ":0"}}, {}, true},
    {"x11_empty", {{"DISPLAY", ""}}, {}, false},
    {"wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
    {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
    {"minimal", {{"QT_QPA_PLATFORM", "minimal"}}, {}, true},
    {"offscreen_with_plugin_options", {{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}, {}, true},
    {"xcb_without_display", {{"QT_QPA_PLATFORM", "xcb"}}, {}, false},
    {"xcb_with_display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, true},
    {"fallback_list", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, true},
    {"name_prefix_only", {{"QT_QPA_PLATFORM", "offscreenish"}}, {}, false},
    {"platform_argument", {}, {"/DevAddr", "3", "-platform", "offscreen"}, true},
    {"platform_argument_double_dash", {}, {"--platform", "minimal"}, true},
    {"platform_argument_wins", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, false},
    {"platform_argument_without_value", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform"}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, DisplayCheck, ::testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.label); });

const Env kNoDisplay = {};
const Env kX11 = {{"DISPLAY", ":0"}};

// Formats `kSoftwareVersion` with two decimals; for a version of 5.01 the expected output is
// "kelvix 5.01\n".
std::string versionLine()
{
    return "kelvix " + QString::asprintf("%0.2f", kSoftwareVersion).toStdString() + "\n";
}

// Each build variant gets three argument lists with no display available. Whichever of help or
// version comes first decides the output, and slash options before it do not stop it.
TEST(EarlyExit, HelpAndVersionWinWithoutADisplayAndTheFirstOneCounts)
{
    for (const bool windowBuild : {true, false}) {
        SCOPED_TRACE(windowBuild ? "window build" : "headless build");
        const std::vector<std::string_view> help = {"/DevAddr", "3", "--help"};
        const auto h = earlyExit(help, windowBuild, lookupIn(kNoDisplay));
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->code, 0);
        EXPECT_EQ(h->out, usageText(windowBuild));
        EXPECT_TRUE(h->err.empty());

        const std::vector<std::string_view> shortHelp = {"-h", "--version"};
        const auto s = earlyExit(shortHelp, windowBuild, lookupIn(kNoDisplay));
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->out, usageText(windowBuild));

        const std::vector<std::string_view> version = {"--version", "--help"};
        const auto v = earlyExit(version, windowBuild, lookupIn(kNoDisplay));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->code, 0);
        EXPECT_EQ(v->out, versionLine());  // the same version as the window title
    }
}

TEST(EarlyExit, AMissingDisplayStopsOnlyAWindowThatWouldOpen)
{
    const std::vector<std::string_view> plain = {"/IP", "192.0.2.1"};
    const auto stop = earlyExit(plain, true, lookupIn(kNoDisplay));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->code, 2);
    EXPECT_TRUE(stop->out.empty());
    // rfind with position 0 only matches at the start, so this checks a prefix.
    EXPECT_EQ(stop->err.rfind("kelvix: no display", 0), 0u) << stop->err;
    EXPECT_NE(stop->err.find("--headless"), std::string::npos) << stop->err;
    // The first newline must be the last character, so the message is exactly one terminated line.
    EXPECT_EQ(stop->err.find('\n'), stop->err.size() - 1) << "one line: " << stop->err;

    // Any one of "--headless", a headless build or a set `DISPLAY` lets start-up continue.
    const std::vector<std::string_view> headless = {"/IP", "192.0.2.1", "--headless"};
    EXPECT_FALSE(earlyExit(headless, true, lookupIn(kNoDisplay)).has_value());
    EXPECT_FALSE(earlyExit(plain, false, lookupIn(kNoDisplay)).has_value());  // runs headless anyway
    EXPECT_FALSE(earlyExit(plain, true, lookupIn(kX11)).has_value());
}

// The lines of the usage text that describe an option (indented), keyed by their first word.
std::map<std::string, std::string> optionLines(const std::string& usage)
{
    std::map<std::string, std::string> lines;
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        const std::string line = usage.substr(start, end - start);
        // When no newline is left, `end` is npos, so substr takes the rest and `start` jumps to
        // the end, which stops the loop.
        start = end == std::string::npos ? usage.size() : end + 1;
        // Only lines indented by two spaces describe an option; headings and blank lines are
        // skipped.
        if (line.rfind("  ", 0) != 0)
            continue;
        const std::size_t first = line.find_first_not_of(' ');
        // The key ends at the first space or comma. For example, "  -h, --help  ..." is keyed
        // "-h", which is why "--help" is not among the expected names.
        const std::string word = line.substr(first, line.find_first_of(" ,", first) - first);
        // emplace returns false for a key already present, which flags an option described twice.
        EXPECT_TRUE(lines.emplace(word, line).second) << "listed twice: " << word;
    }
    return lines;
}

TEST(Usage, ListsEveryOptionOnceWithItsValueAndAnExplanation)
{
    const auto lines = optionLines(usageText(true));
    // The four dash options come first, then every slash option from `slashOptions()`. Equal
    // counts plus finding each name means no extra option lines exist.
    std::vector<std::string> expected = {"--headless", "--realtime-log", "-h", "--version"};
    for (const OptionHelp& option : slashOptions())
        expected.emplace_back(option.name);
    EXPECT_EQ(lines.size(), expected.size());
    for (const std::string& name : expected) {
        const auto it = lines.find(name);
        ASSERT_NE(it, lines.end()) << name << " missing from\n" << usageText(true);
        EXPECT_LE(it->second.size(), 100u) << it->second;
    }
    for (const OptionHelp& option : slashOptions()) {
        const std::string& line = lines.at(option.name);
        // The line must begin with two spaces, the name, then " " and the value when there is one,
        // followed by a space. So the name cannot be merely a prefix of a longer word.
        const std::string head =
            std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
        EXPECT_EQ(line.rfind(head + " ", 0), 0u) << line;
        EXPECT_NE(line.find(option.text), std::string::npos) << line;
    }
}

// Everything parseOptions() can change, to see whether an option did anything.
struct ParsedState {
    // Holds the four text fields and then the connection combo index, in the order `parse` appends
    // them.
    QStringList fields;
    bool remoteEnabled;
    int remotePort;
    QString remoteBind;
    bool noUsbDelay;
    bool dummyBranch;
    QStringList serialPorts;
    // The defaulted comparison compares every member, so any single changed effect makes two
    // states unequal.
    bool operator==(const ParsedState&) const = default;
};

// Each call builds a fresh window and fresh option and link state, so one parse cannot leak into
// the next.
ParsedState parse(const QStringList& options)
{
    ui::WindowModel window;
    app::buildMainWindow(window);
    ProgramOptions remote;
    link::LinkState link;
    parseOptions(QStringList{"kelvix"} + options, window, remote, link);
    QStringList fields;
    for (const char* name :
         {"textBox_Ethernet_IP", "textBox_DeviceAddressForServiceCom", "textBox_InitialComSpeed", "textBox_HiComSpeed"})
        fields << window[name].text();
    fields << QString::number(window["comboBox_ServiceSoftware_Connection"].selectedIndex());
    return {fields,           remote.remoteEnabled, remote.remotePort, remote.remoteBind,
            link.noScanDelay, link.queryBranchId,   remote.serialPorts};
}

TEST(Usage, EveryListedSlashOptionTakesEffectWithOrWithoutAValueAsListed)
{
    const ParsedState untouched = parse({});
    for (const OptionHelp& option : slashOptions()) {
        SCOPED_TRACE(option.name);
        // Followed by "7", every listed option must change at least one part of the state.
        EXPECT_NE(parse({option.name, "7"}), untouched);
        // Alone, an option that takes a value misses it and does nothing, except
        // "/RimoTCP_Interface", which enables the server before it reads the port; a switch applies.
        if (option.value && std::string_view(option.name) != "/RimoTCP_Interface")
            EXPECT_EQ(parse({option.name}), untouched);
        else
            EXPECT_NE(parse({option.name}), untouched);
    }
}

}  // namespace
}  // namespace kelvix::app
