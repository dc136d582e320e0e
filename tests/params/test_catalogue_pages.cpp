// The tab pages generated from the catalogue: every row's elements in the right group on the
// right page with their initial state, the group columns, and no duplicates of what the
// frame builds itself.

#include "app/MainWindowLayout.h"
#include "binding/CataloguePages.h"
#include "params/CatalogueRow.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kelvix::params {
namespace {

using namespace ui;
using app::buildMainWindow;

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class CataloguePages : public ::testing::Test {
protected:
    // Google Test constructs a new fixture for each test, so every test starts from a freshly
    // built window model and nothing changes by one test can leak into another.
    CataloguePages() { buildMainWindow(window); }

    // The page an element stands on (walking up through group boxes).
    QString pageOf(const Element& e) const
    {
        // find returns null when no element has that name, so the walk stops at the top of the
        // tree and the page name comes back empty for an element not placed on any tab page.
        const Element* p = window.find(e.parent());
        while (p && p->kind() != Kind::TabPage)
            p = window.find(p->parent());
        return p ? p->name() : QString();
    }
    // The client height of a page: its tab control less the tab row.
    int pageHeight(const QString& page) const { return window[window[page].parent()].geometry().h - 26; }
    // Only direct children of the page are collected, so a group box nested inside another group
    // (such as Error Description inside Error Status) is neither returned here nor checked for
    // overlap or columns.
    std::vector<const Element*> groupsOn(const QString& page) const
    {
        std::vector<const Element*> out;
        for (const Element* e : window.childrenOf(page))
            if (e->kind() == Kind::GroupBox)
                out.push_back(e);
        return out;
    }

    WindowModel window;
};

TEST_F(CataloguePages, EveryRowHasItsLabelAndInputInItsGroupWithTheInitialState)
{
    for (const params::CatalogueRow& r : params::catalogue()) {
        // The trace attaches the row's sequence number to every failure in this iteration, so a
        // failing expectation names the catalogue row it came from.
        SCOPED_TRACE(r.seq);
        const Element* label = window.find(qs(r.valueLabel));
        // ASSERT ends the test when the label is missing, because the lines after it dereference
        // the pointer.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->kind(), Kind::Label);
        EXPECT_EQ(label->text(), qs(r.initialText));
        EXPECT_EQ(pageOf(*label), qs(r.tab));
        const Element* group = window.find(label->parent());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->text(), qs(r.group));
        // The lookup helper must resolve to this same group; groupOccurrence separates groups that
        // share a caption on one page, with 0 for the first.
        EXPECT_EQ(group, findCatalogueGroup(window, r.tab, r.group, r.groupOccurrence));
        // Rows without a logger column must leave the accessible name unset rather than set to an
        // empty string.
        if (r.loggerColumn.empty())
            EXPECT_FALSE(label->accessibleName().has_value());
        else
            EXPECT_EQ(label->accessibleName(), qs(r.loggerColumn));

        // Display-only rows have just the value label, so the input, drop-down and caption checks
        // below do not apply to them.
        if (r.displayOnly())
            continue;
        const Element* input = window.find(qs(r.input));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->parent(), label->parent());
        if (r.isDropDown()) {
            EXPECT_EQ(input->kind(), Kind::ComboBox);
            EXPECT_EQ(input->selectedIndex(), -1);
            // Drop-downs whose entries depend on the measurement chip start empty, so only their
            // kind and empty selection are checked.
            if (r.hasRuntimeEntries()) {
                EXPECT_EQ(input->count(), 0) << "filled once the measurement chip is known";
            } else {
                // Index 0 is an empty item ahead of the catalogue entries, so a row with three
                // entries yields four items and entry k sits at index k + 1.
                ASSERT_EQ(input->count(), static_cast<int>(r.entries.size()) + 1);
                EXPECT_EQ(input->itemText(0), "");
                for (std::size_t k = 0; k < r.entries.size(); ++k)
                    EXPECT_EQ(input->itemText(static_cast<int>(k) + 1), qs(r.entries[k].text));
            }
        } else {
            EXPECT_EQ(input->kind(), Kind::TextBox);
            EXPECT_EQ(input->text(), "");
            EXPECT_EQ(input->backColor(), colors::Window);
        }
        // Only the Inline and Point layouts place a separate caption label beside the row; other
        // layouts are not checked for one.
        if (r.layout == params::CaptionLayout::Inline || r.layout == params::CaptionLayout::Point) {
            const Element* caption = window.find(captionLabelName(r.valueLabel));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->text(), qs(r.caption));
        }
    }
}

TEST_F(CataloguePages, GroupsStandInThreeColumnsWithoutOverlapInsideTheirPage)
{
    // The set removes repeated tab names, so each page is checked once however many rows it holds.
    std::set<QString> pages;
    for (const params::CatalogueRow& r : params::catalogue())
        pages.insert(qs(r.tab));
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const auto groups = groupsOn(page);
        ASSERT_FALSE(groups.empty());
        for (const Element* g : groups) {
            const Rect r = g->geometry();
            EXPECT_GT(r.h, 0) << g->text().toStdString();
            EXPECT_LE(r.y + r.h, pageHeight(page)) << g->text().toStdString();
            // A 296-wide group is one of three columns: 6 + 296 + 6 = 308 and 308 + 296 + 6 = 610,
            // so each column starts 6 px after the previous one ends; any other width must be a
            // full-width group at x = 6.
            if (r.w == 296)
                EXPECT_TRUE(r.x == 6 || r.x == 308 || r.x == 610) << g->text().toStdString();
            else
                EXPECT_EQ(r.x, 6) << "a full-width group: " << g->text().toStdString();
            for (const Element* other : groups) {
                if (other == g)
                    continue;
                const Rect o = other->geometry();
                // The comparisons use <=, so two groups whose edges touch exactly still count as
                // apart.
                const bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
                EXPECT_TRUE(apart) << g->text().toStdString() << " overlaps " << other->text().toStdString();
            }
            // Children stay inside their group.
            for (const Element* child : window.childrenOf(g->name())) {
                // Child geometry is relative to its group, so it is compared with the group's
                // width and height, not with the group's x and y.
                const Rect c = child->geometry();
                EXPECT_LE(c.x + c.w, r.w) << child->name().toStdString();
                EXPECT_LE(c.y + c.h, r.h) << child->name().toStdString();
            }
        }
    }
}

TEST_F(CataloguePages, ColumnsFollowTheDesignedOrder)
{
    // A group that cannot be found yields (-1, -1), which makes the expectation fail instead of
    // dereferencing null.
    auto column = [&](const char* tab, const char* caption, int occurrence = 0) {
        const Element* g = findCatalogueGroup(window, tab, caption, occurrence);
        return g ? std::make_pair(g->geometry().x, g->geometry().y) : std::make_pair(-1, -1);
    };
    // Monitor: CH1 left, CH2 middle, device values right; the two equally named groups apart.
    EXPECT_EQ(column("tabPage_Monitor", "CH1 Temperature Measurement").first, 6);
    EXPECT_EQ(column("tabPage_Monitor", "CH2 Temperature Measurement").first, 308);
    EXPECT_EQ(column("tabPage_Monitor", "Error Status").first, 610);
    // Occurrence 1 is the second group with this caption; it must start lower in the column than
    // the first.
    EXPECT_LT(column("tabPage_Monitor", "CH1 Temperature Measurement").second,
              column("tabPage_Monitor", "CH1 Temperature Measurement", 1).second);
    EXPECT_LT(column("tabPage_Monitor", "CH1 Fan Controller").second,
              column("tabPage_Monitor", "CH1 Temperature Controller PID Status").second);
    EXPECT_EQ(column("tabPage_Settings", "Device Address").first, 610);
    EXPECT_EQ(column("tabPage_FAN", "Fan General Settings").first, 610);
    EXPECT_EQ(column("tabPage_ZO", "Limitations").first, 308) << "the first column of ZO is empty";
    EXPECT_EQ(column("tabPage_ZO", "System Settings").first, 610);
    EXPECT_EQ(column("tabPage_TempMeas", "Hardware depending Default Settings").first, 6);
}

TEST_F(CataloguePages, GroupsTheFrameBuiltAreReusedNotDuplicated)
{
    for (const char* caption :
         {"CH1 Debug Values", "CH2 Debug Values", "System Debug Values", "Time Base", "CH3 and CH4 Sink Measurement"}) {
        int count = 0;
        // The count covers only direct children of the Debug page, so a catalogue group with the
        // same caption made beside the frame's own group would show up as 2.
        for (const Element* g : groupsOn("tabPage_Debug"))
            if (g->text() == caption)
                ++count;
        EXPECT_EQ(count, 1) << caption;
    }
    EXPECT_EQ(window["label_TimeBase_TempCtrl1"].parent(), "groupBox_TimeBase");
    EXPECT_EQ(window["label_TimeBase_TempCtrl1"].text(), "NA");
    // This group is built by the frame and stays hidden; the catalogue must not make it visible.
    EXPECT_FALSE(window["groupBox_TEC1_DriverDebugVal"].visible()) << "still hidden until the login";
}

TEST_F(CataloguePages, GroupsWithInputsCarryActualAndNewHeaders)
{
    std::map<QString, bool> groupHasInput;
    std::set<QString> laidOutOtherwise;  // two-line drop-downs and the GPIO grid label their own columns
    for (const params::CatalogueRow& r : params::catalogue()) {
        // Groups are keyed by name, taken from the parent of each row's value label.
        const QString group = window[qs(r.valueLabel)].parent();
        if (r.layout == params::CaptionLayout::ActualNew || r.layout == params::CaptionLayout::GridCell)
            laidOutOtherwise.insert(group);
        // The OR keeps the flag true once any row in the group takes input, whatever order the
        // rows come in.
        groupHasInput[group] = groupHasInput[group] || !r.displayOnly();
    }
    for (const auto& [group, hasInput] : groupHasInput) {
        if (laidOutOtherwise.count(group))
            continue;
        std::set<QString> texts;
        // The texts are collected into a set, so this check sees only whether "Actual" and "New"
        // are present, not how many times.
        for (const Element* e : window.childrenOf(group))
            texts.insert(e->text());
        // The check runs both ways: a group with inputs needs both headers, and a group made only
        // of display rows must not have both.
        EXPECT_EQ(texts.count("Actual") == 1 && texts.count("New") == 1, hasInput) << group.toStdString();
    }
    // A drop-down in two lines: "Actual" over its label, "New" over its list.
    const Element& label = window["label_PAR_TEC1_MODE"];
    const Element& list = window["comboBox_PAR_TEC1_MODE"];
    EXPECT_LT(label.geometry().y, list.geometry().y);
}

TEST_F(CataloguePages, ElementsBesideTheRowsNotesAndFootnotes)
{
    for (const params::ExtraElement& e : params::extraElements()) {
        const Element* el = window.find(qs(e.name));
        // Extra elements of a kind other than Button or Label are checked only for existence and
        // page.
        ASSERT_NE(el, nullptr) << e.name;
        EXPECT_EQ(pageOf(*el), qs(e.tab));
        if (e.kind == params::ExtraKind::Button) {
            EXPECT_EQ(el->text(), qs(e.caption));
        } else if (e.kind == params::ExtraKind::Label) {
            EXPECT_EQ(el->text(), qs(e.initialText));
        }
    }
    EXPECT_TRUE(window["checkBox_ImportExpertSettings"].checked());
    // The trigger button shares the y of its row's label.
    EXPECT_EQ(window["button_PAR_ADS_SELFT_TRIGGER1"].geometry().y, window["label_PAR_ADS_SELFT_TRIGGER1"].geometry().y)
        << "on the line of its row";
    EXPECT_EQ(window["label_PAR_PBC_GPIO3_InputState"].geometry().y, window["label_PAR_PBC_GPIO_FUNC3"].geometry().y);

    for (const params::GroupNote& n : params::groupNotes()) {
        bool found = false;
        // A note passes if any element anywhere on its tab carries its exact text; its parent and
        // position are not checked.
        for (const auto& e : window.elements())
            if (e->text() == qs(n.text) && pageOf(*e) == qs(n.tab))
                found = true;
        EXPECT_TRUE(found) << n.text;
    }
    for (const params::TabPageInfo& p : params::catalogueTabPages()) {
        // Pages without a footnote are skipped, so no element with empty text is searched for.
        if (p.footnote.empty())
            continue;
        bool found = false;
        for (const auto& e : window.elements())
            found = found || (e->text() == qs(p.footnote) && pageOf(*e) == qs(p.name));
        EXPECT_TRUE(found) << p.name;
    }
}

// The "Display" page: the help link (lower left) and the footnote (lower right) stand inside
// the page-filling group, below its last row, on one line, apart, and the group inside its page.
TEST_F(CataloguePages, DisplayPageLinkAndFootnoteStandInsideTheGroup)
{
    const Element& link = window["linkLabel_DisplayShowInstructions"];
    const Element& note = window["label_Footnote_Display"];
    const Element& group = window[link.parent()];
    EXPECT_EQ(group.text(), "Display Configuration");
    EXPECT_EQ(note.parent(), group.name());
    EXPECT_EQ(group.geometry().w, 900);
    EXPECT_GE(group.geometry().h, 572);
    // This local height uses the Expert tab control directly, minus the same 26 px tab row the
    // fixture's pageHeight subtracts.
    const int pageHeight = window["tabControl_Expert"].geometry().h - 26;
    EXPECT_LE(group.geometry().y + group.geometry().h, pageHeight);
    for (const Element* e : {&link, &note}) {
        // Link and note geometry is relative to the group, and both must keep a 4 px margin at the
        // bottom and 6 px on each side.
        EXPECT_LE(e->geometry().y + e->geometry().h, group.geometry().h - 4) << e->name().toStdString();
        EXPECT_GE(e->geometry().x, 6);
        EXPECT_LE(e->geometry().x + e->geometry().w, group.geometry().w - 6) << e->name().toStdString();
    }
    EXPECT_EQ(link.geometry().y, note.geometry().y);
    EXPECT_LT(link.geometry().x + link.geometry().w, note.geometry().x);
    // lastRow starts at 0, so a group holding only the link and the note passes; otherwise it is
    // the lowest bottom edge among the other children.
    int lastRow = 0;
    for (const Element* e : window.childrenOf(group.name()))
        if (e != &link && e != &note)
            lastRow = std::max(lastRow, e->geometry().y + e->geometry().h);
    EXPECT_LE(lastRow, link.geometry().y);
}

TEST_F(CataloguePages, StatusFieldsOfTheMonitor)
{
    const Element& description = window["label_ErrorDescription"];
    EXPECT_EQ(window[description.parent()].text(), "Error Description");
    // The description sits two levels deep: inside the Error Description group, which is inside
    // the Error Status group.
    EXPECT_EQ(window[window[description.parent()].parent()].text(), "Error Status");
    EXPECT_EQ(description.geometry().w, 268);
    EXPECT_EQ(description.geometry().h, 115);
    for (int ch : {1, 2}) {
        // arg replaces %1 with the channel, giving label_MonitorCH1ActualOutputPower and
        // label_MonitorCH2ActualOutputPower.
        const Element& power = window[QStringLiteral("label_MonitorCH%1ActualOutputPower").arg(ch)];
        EXPECT_EQ(power.text(), "NA");
        EXPECT_EQ(window[power.parent()].text(), QStringLiteral("CH%1 Output Stage Monitoring").arg(ch));
    }
}

TEST_F(CataloguePages, DisplayTextsHaveCopyButtonsAndLineHeadings)
{
    // Both sequence bounds are inclusive, so every display-text row from first to last gets a copy
    // button.
    for (int seq = params::kDisplayTextFirstSeq; seq <= params::kDisplayTextLastSeq; ++seq) {
        const params::CatalogueRow& r = *params::rowBySeq(seq);
        const Element& button = window[copyButtonName(r.valueLabel)];
        EXPECT_EQ(button.text(), QString::fromUtf8("→"));
        // Each copy button stands on the same line as the row's input.
        EXPECT_EQ(button.geometry().y, window[qs(r.input)].geometry().y);
    }
    // Line n heading above its default text, which is above its alternative mode.
    const Element& def2 = window["label_PAR_DISP_DEF_TEXT2"];
    const Element& mode1 = window["label_PAR_DISP_ALT_MODE1"];
    const Element& mode2 = window["label_PAR_DISP_ALT_MODE2"];
    EXPECT_LT(mode1.geometry().y, def2.geometry().y);
    EXPECT_LT(def2.geometry().y, mode2.geometry().y);
}

}  // namespace
}  // namespace kelvix::params
