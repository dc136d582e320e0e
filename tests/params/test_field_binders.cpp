// The three binders on fields of their own: numeric writes with clamping and rounding,
// validation colours, dump values, the bulk display of device values, drop-downs and
// display texts, under an English and a German (decimal comma) locale.

#include "EngineFixture.h"
#include "Limits.h"

#include <bit>
#include <functional>

namespace kelvix::params {
namespace {

using testing::EngineFixture;

// The numeric and drop-down rows share this identifier and instance, so a value set on the device
// under kId is what both of them read back.
constexpr std::uint32_t kId = 0x0A000001;
constexpr std::uint32_t kInst = 1;

using test::bitsOf;
using test::floatLimits;
using test::intLimits;

// One numeric write: the row's limits, factor and decimals, the typed text, the raw value expected
// in the single "PS" (the float's bits under float limits), and the label and box texts after the
// write.
struct WriteCase {
    sParLimits lim;
    double factor;
    int nbDeci;
    QString typed;
    std::optional<std::int32_t> sent;  // nothing: no "PS"
    QString label;                     // shown afterwards
    QString box;                       // text box afterwards
};

// The binders over a parameter model of three rows of their own (a numeric row, a drop-down and
// a display text) whose properties each case sets, shown in elements of their own.
class Binders : public EngineFixture {
protected:
    // The base receives a copy of the locale before locale_ moves from it, because base classes
    // are initialised before members; locale_ is kept so that each rebuild gives the new model the
    // same number format.
    explicit Binders(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : EngineFixture(locale),
          locale_(std::move(locale)),
          label(window.add(ui::Kind::Label, "label_N", "Form1", "?")),
          box(window.add(ui::Kind::TextBox, "textBox_N", "Form1")),
          dropLabel(window.add(ui::Kind::Label, "label_D", "Form1", "?")),
          combo(window.add(ui::Kind::ComboBox, "comboBox_D", "Form1")),
          textLabel(window.add(ui::Kind::Label, "label_S", "Form1", "?")),
          textBox(window.add(ui::Kind::TextBox, "textBox_S", "Form1"))
    {
        // Only the fields each binder needs are set here; numeric() overwrites this row's factor
        // and decimals before every call.
        rows[0] = {.seq = 1,
                   .valueLabel = "label_N",
                   .input = "textBox_N",
                   .identifier = kId,
                   .instance = kInst,
                   .kind = FieldKind::Numeric,
                   .factor = 1,
                   .initialText = "?"};
        rows[1] = {.seq = 2,
                   .valueLabel = "label_D",
                   .input = "comboBox_D",
                   .identifier = kId,
                   .instance = kInst,
                   .kind = FieldKind::DropDown,
                   .initialText = "?"};
        // The display-text row uses identifier 6024, the identifier that the DisplayTexts cases
        // store their bytes under.
        rows[2] = {.seq = 3,
                   .valueLabel = "label_S",
                   .input = "textBox_S",
                   .identifier = 6024,
                   .instance = kInst,
                   .kind = FieldKind::Text,
                   .initialText = "?"};
        // The rows must be filled before the first model is built over them.
        rebuild();
    }

    // A new model and engine over the three rows: nothing read, nothing staged, no limits.
    void rebuild()
    {
        // The engine is dropped before the model it was built with, so it never outlives that
        // model.
        binders.reset();
        model.reset();
        // The inputs are emptied so that no text left by an earlier case is staged in the new
        // model.
        for (ui::Element* e : {&box, &textBox})
            e->setText(QString());
        // The span is only a view of rows, so that array must outlive every model built here.
        model = std::make_unique<ParameterModel>(NumberFormat(locale_), std::span<const CatalogueRow>(rows));
        binders = std::make_unique<BindingEngine>(
            window, *model, device, link, [this] { onCommError(); }, [this](const QString& t) { trace.push_back(t); });
    }

    // The binders on the test rows with these properties; true when the binder ended the walk.
    bool numeric(WalkMode mode, double factor, int nbDeci)
    {
        // The row's properties are set just before each call, so cases can vary factor, decimals
        // or offset on the same row.
        rows[0].factor = factor;
        rows[0].decimals = nbDeci;
        return binders->bindNumeric(mode, rows[0]);
    }
    bool dropDown(WalkMode mode, int offset)
    {
        rows[1].dropDownOffset = offset;
        return binders->bindDropDown(mode, rows[1]);
    }
    bool displayText(WalkMode mode) { return binders->bindDisplayText(mode, rows[2]); }

    // Mode 1 on the numeric row; true when the binder ended the walk.
    bool write(const sParLimits& lim, double factor, int nbDeci, const QString& typed)
    {
        // The limits are saved first because the binder takes the parameter's type and range from
        // them; without usable limits it writes nothing, as the "Typ Err" cases show.
        binders->PAR_LimitStoreSaveNewLimit(kId, kInst, lim);
        box.setText(typed);
        return numeric(WalkMode::Write, factor, nbDeci);
    }
    // The device's current value shown through the bulk read, as mode 0 does.
    void readBack(double factor, int nbDeci)
    {
        // A read must not end the walk, and the value reaches the label through the bulk read that
        // follows it.
        ASSERT_FALSE(numeric(WalkMode::Read, factor, nbDeci));
        binders->BulkParMultipleValues();
    }

    // Each case on a new model: type, write, check what was sent and shown; then read the
    // device's value back.
    void runWriteCases(std::initializer_list<WriteCase> cases)
    {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            // A new model for each case keeps staged values and saved limits from carrying over
            // into the next case; the cleared log makes sets() hold only this case's writes.
            rebuild();
            device.log.clear();
            // A write never ends the walk while the device answers, even when the typed text is
            // refused.
            EXPECT_FALSE(write(c.lim, c.factor, c.nbDeci, c.typed));
            const auto sets = device.sets();
            if (c.sent) {
                ASSERT_EQ(sets.size(), 1u);
                EXPECT_EQ(sets[0].id, kId);
                EXPECT_EQ(sets[0].value, *c.sent);
            } else {
                EXPECT_TRUE(sets.empty());
            }
            EXPECT_EQ(label.text(), c.label);
            EXPECT_EQ(box.text(), c.box);
            if (c.sent) {  // the device now holds the clamped value: reading it back shows the same text
                readBack(c.factor, c.nbDeci);
                EXPECT_EQ(label.text(), c.label);
            }
        }
    }

    QLocale locale_;
    std::array<CatalogueRow, 3> rows{};
    std::unique_ptr<ParameterModel> model;
    std::unique_ptr<BindingEngine> binders;
    ui::Element& label;
    ui::Element& box;
    ui::Element& dropLabel;
    ui::Element& combo;
    ui::Element& textLabel;
    ui::Element& textBox;
};

TEST_F(Binders, NumericWriteParsesScalesRoundsAndClampsThenShowsTheWrittenValue)
{
    const auto int0to100 = intLimits(0, 100);
    const auto inverted = intLimits(100, 0);  // minimum above maximum: the minimum wins
    // Halves go to even, so "2.5" sends 2 and "3.5" sends 4. The typed number is divided by the
    // factor: "1.23" at 0.01 sends 123 and shows 123 × 0.01 with two decimals as "1.23", while
    // decimals -1 shows no fixed count ("2.5"). A sent value empties the box. A refused value
    // leaves the label at "?" and keeps the typed box text, except that missing limits or limits
    // of type 7 put "Typ Err" in the box.
    runWriteCases({
        {int0to100, 1, 0, "150", 100, "100", ""},
        {int0to100, 1, 0, "-5", 0, "0", ""},
        {int0to100, 1, 0, "2.5", 2, "2", ""},
        {int0to100, 1, 0, "3.5", 4, "4", ""},
        {int0to100, 1, 0, " 42 ", 42, "42", ""},
        {int0to100, 1, 0, "abc", std::nullopt, "?", "abc"},
        {int0to100, 1, 0, "", std::nullopt, "?", ""},
        {int0to100, 1, 0, "1e10", std::nullopt, "?", "1e10"},  // does not fit into 32 bits
        {inverted, 1, 0, "50", 100, "100", ""},
        {inverted, 1, 0, "-5", 100, "100", ""},
        {inverted, 1, 0, "150", 100, "100", ""},
        {intLimits(0, 1000), 0.01, 2, "1.23", 123, "1.23", ""},
        {intLimits(0, 1000), 0.1, -1, "2.5", 25, "2.5", ""},
        {intLimits(0, 1000), 0.1, -1, "0.35", 4, "0.4", ""},  // 3.5 exactly, to even
        {floatLimits(-10, 10), 1, 2, "12.5", bitsOf(10.0f), "10.00", ""},
        {floatLimits(-10, 10), 1, 2, "-20", bitsOf(-10.0f), "-10.00", ""},
        {floatLimits(-10, 10), 1, 2, "3.25", bitsOf(3.25f), "3.25", ""},
        {floatLimits(-10, 10), 1, -1, "0.1", bitsOf(0.1f), "0.1", ""},
        {floatLimits(-10, 10), 1, 2, "nan", std::nullopt, "?", "nan"},
        {sParLimits{}, 1, 0, "5", std::nullopt, "?", "Typ Err"},
        {sParLimits{7, 0, 0}, 1, 0, "5", std::nullopt, "?", "Typ Err"},
    });
}

TEST_F(Binders, NumericWriteSetsTheRawValueInTheGeneralFormat)
{
    // The label shows the written value with the row's decimals, while its raw text keeps the
    // general format: 150 at factor 0.01 shows as "1.50" with the raw text "1.5", and the float
    // 1.23456 shows as "1.2" with one decimal.
    write(intLimits(0, 1000), 0.01, 2, "1.5");
    EXPECT_EQ(label.text(), "1.50");
    EXPECT_EQ(label.raw(), "1.5");
    write(floatLimits(-10, 10), 1, 1, "1.23456");
    EXPECT_EQ(label.text(), "1.2");
    EXPECT_EQ(label.raw(), "1.23456");
}

TEST_F(Binders, FailedWriteEndsTheWalkAndKeepsTheTypedText)
{
    // With the device failing "PS", the binder reports one communication error and ends the walk;
    // nothing was acknowledged, so the label keeps "?" and the box keeps "42" for another try.
    device.failFrom("PS", 1);
    EXPECT_TRUE(write(intLimits(0, 100), 1, 0, "42"));
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(box.text(), "42");
    EXPECT_EQ(label.text(), "?");
}

// A write that could not be sent must not show as done: "Actual" keeps the device's last known
// value and the input keeps the staged value, so that the next Write Config sends it and an
// export does not save it as the device's.
TEST_F(Binders, WithTheLinkDownNothingShowsAsWrittenAndTheValueStaysStaged)
{
    // The drop-down needs entries before "B" can be selected, and the numeric row needs limits
    // before "150" can be written.
    combo.setItems({"", "A", "B"});
    binders->PAR_LimitStoreSaveNewLimit(kId, kInst, intLimits(0, 100));
    struct Case {
        const char* kind;
        int seq;
        ui::Element& label;
        std::function<void()> stage;
        std::function<bool()> write;
        std::function<bool()> staged;
    } cases[] = {
        {"numeric", 1, label, [&] { box.setText("150"); }, [&] { return numeric(WalkMode::Write, 1, 0); },
         [&] { return box.text() == "150" && model->pending(1); }},
        {"drop-down", 2, dropLabel, [&] { combo.selectText("B"); }, [&] { return dropDown(WalkMode::Write, 1); },
         [&] { return combo.selectedIndex() == 2 && model->pending(2); }},
        {"display text", 3, textLabel, [&] { textBox.setText("Hello"); }, [&] { return displayText(WalkMode::Write); },
         [&] { return textBox.text() == "Hello" && model->pending(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts with the service link down and the label holding a known device text,
        // so an unchanged label proves that nothing was taken as written.
        link.serviceComOk = false;
        device.log.clear();
        model->setShown(c.seq, "device value", std::nullopt);
        c.stage();
        EXPECT_FALSE(c.write()) << "the walk goes on";
        EXPECT_TRUE(device.log.empty()) << "nothing is sent";
        EXPECT_EQ(c.label.text(), "device value");
        EXPECT_TRUE(c.staged());
        // Once the link is back, the next write sends the staged value and shows it.
        link.linkOpen = true;
        link.serviceComOk = true;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(device.log.size(), 1u);
        EXPECT_NE(c.label.text(), "device value");
        EXPECT_FALSE(c.staged());
    }
}

// The colour of a "New" box follows the staged value's status, checked when it is staged and
// again when the device's limits change; the reason stands in the box's hint.
TEST_F(Binders, ValidationColoursTextsOutsideTheLimitsOrNotANumber)
{
    // A text is cut towards zero before it is compared with the limits: "100.9" becomes 100 and
    // stays valid, and at factor 0.1 "10.06" is 100.6, cut to 100, while "10.1" is 101 and counts
    // as clamped.
    struct Case {
        sParLimits lim;
        double factor;
        QString text;
        StagedStatus status;
        ui::Rgb colour;
    } cases[] = {
        {intLimits(0, 100), 1, "", StagedStatus::None, ui::colors::Window},
        {intLimits(0, 100), 1, "50", StagedStatus::Valid, ui::colors::Window},
        {intLimits(0, 100), 1, "100.9", StagedStatus::Valid, ui::colors::Window},  // cut to 100
        {intLimits(0, 100), 1, "150", StagedStatus::Clamped, ui::colors::InvalidInput},
        {intLimits(0, 100), 1, "-1", StagedStatus::Clamped, ui::colors::InvalidInput},
        {intLimits(0, 100), 1, "abc", StagedStatus::NotANumber, ui::colors::InvalidInput},
        {intLimits(0, 100), 1, "Typ Err", StagedStatus::NotANumber, ui::colors::InvalidInput},
        {intLimits(0, 100), 1, "1e12", StagedStatus::NotANumber, ui::colors::InvalidInput},
        {intLimits(0, 100), 0.1, "10.06", StagedStatus::Valid, ui::colors::Window},  // 100.6 cut to 100
        {intLimits(0, 100), 0.1, "10.1", StagedStatus::Clamped, ui::colors::InvalidInput},
        {floatLimits(-10, 10), 1, "10", StagedStatus::Valid, ui::colors::Window},
        {floatLimits(-10, 10), 1, "10.5", StagedStatus::Clamped, ui::colors::InvalidInput},
        // No limits known: nothing can be checked, and the status says so whatever the box showed.
        {sParLimits{}, 1, "abc", StagedStatus::NoLimits, ui::colors::Window},
        {sParLimits{}, 1, "5", StagedStatus::NoLimits, ui::colors::Window},
    };
    // The text is set before the new limits are saved, so the status and colour checked below come
    // from the Validate walk that runs after the limits change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        rows[0].factor = c.factor;
        box.setText(c.text);
        binders->PAR_LimitStoreSaveNewLimit(kId, kInst, c.lim);
        binders->PAR_Config(WalkMode::Validate);  // the limits changed: checked again
        EXPECT_EQ(model->at(1).staged.status, c.status);
        EXPECT_EQ(box.backColor(), c.colour);
        EXPECT_EQ(box.text(), c.text);
        // The hint carries the reason for the colour, so it is empty only when the status is None
        // or Valid.
        EXPECT_EQ(box.toolTip().isEmpty(), c.status == StagedStatus::None || c.status == StagedStatus::Valid);
    }
    // Staging "150" on its own, without a Validate walk, already fills the hint with the allowed
    // range and the value that would be written.
    binders->PAR_LimitStoreSaveNewLimit(kId, kInst, intLimits(0, 100));
    box.setText("150");
    EXPECT_EQ(box.toolTip(), QString::fromUtf8("Allowed: 0 to 100 \u2014 a larger value is written as 100"));
}

TEST_F(Binders, DumpValuesAreCutTowardsZeroAndClampedWhileWritesRound)
{
    // The sink collects each dump line as an identifier and a value; the instance byte is ignored
    // here.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    binders->setZoparSink([&](std::uint32_t id, std::uint8_t, std::uint32_t v) { lines.emplace_back(id, v); });
    struct Case {
        sParLimits lim;
        QString text;
        std::optional<std::uint32_t> value;
        QString boxAfter;
    } cases[] = {
        {intLimits(0, 100), "1.7", 1u, "1.7"},
        {intLimits(0, 100), "150", 100u, "150"},
        {intLimits(-100, 100), "-1.7", static_cast<std::uint32_t>(-1), "-1.7"},
        {intLimits(0, 100), "abc", std::nullopt, "abc"},
        {intLimits(0, 100), "", std::nullopt, ""},
        {floatLimits(-10, 10), "3.25", std::bit_cast<std::uint32_t>(3.25f), "3.25"},
        {sParLimits{}, "5", std::nullopt, "Typ Err"},
    };
    // A dump cuts towards zero where a write rounds: "1.7" dumps 1, "-1.7" dumps -1 as unsigned
    // bits, "150" dumps the clamped 100 and a float dumps its bits. Unreadable or empty text dumps
    // nothing, and the box keeps the typed text except for "Typ Err" when there are no limits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        lines.clear();
        binders->PAR_LimitStoreSaveNewLimit(kId, kInst, c.lim);
        box.setText(c.text);
        numeric(WalkMode::Dump, 1, 0);
        if (c.value) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::make_pair(kId, *c.value));
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(box.text(), c.boxAfter);
    }
    // The same typed text 1.7 goes to the device as 2.
    write(intLimits(0, 100), 1, 0, "1.7");
    EXPECT_EQ(device.sets().back().value, 2);
}

TEST_F(Binders, BulkReadShowsDeviceValuesByTypeFactorAndDecimals)
{
    // The shown value is the device value times the factor, with the row's decimals, and a factor
    // of -1 shows the reciprocal: 0.5 shows as "2.000" and 0.1 as "10.000". A factor of 1e6 turns
    // 0.0000125 into "12.50", and the integer 501 at 0.01 shows as "5.01". The bits 0x7FC00000
    // show "NA" with an empty raw text.
    struct Case {
        sParLimits lim;
        double factor;
        int nbDeci;
        std::int32_t bits;
        QString text, raw;
    } cases[] = {
        {floatLimits(-1e6, 1e6), -1, 3, bitsOf(0.5f), "2.000", "2"},  // reciprocal display
        {floatLimits(-1e6, 1e6), -1, 3, bitsOf(0.1f), "10.000", "10"},
        {floatLimits(-1e6, 1e6), 1, 3, 0x7FC00000, "NA", ""},
        {floatLimits(-1e6, 1e6), 1e6, 2, bitsOf(0.0000125f), "12.50", "12.5"},
        {floatLimits(-1e6, 1e6), 1, -1, bitsOf(0.1f), "0.1", "0.1"},
        {intLimits(0, 1000), 0.01, 2, 501, "5.01", "5.01"},
        {intLimits(0, 1000), 0.1, -1, 25, "2.5", "2.5"},
        {intLimits(-10, 10), 1, 0, -1, "-1", "-1"},
        {sParLimits{}, 1, 0, 5, "Typ Err", "Typ Err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case gets a fresh model, so the limits and the text shown by the previous case
        // cannot leak in.
        rebuild();
        binders->PAR_LimitStoreSaveNewLimit(kId, kInst, c.lim);
        device.setInt(kId, kInst, c.bits);
        readBack(c.factor, c.nbDeci);
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.raw(), c.raw);
    }
}

TEST_F(Binders, DropDownShowsTheEntryOfTheDeviceValueAndWritesTheSelectedOne)
{
    // With no selection set first, the loop can check that every read leaves the selection at -1.
    combo.setItems({"", "A", "B"});
    combo.setSelectedIndex(-1);
    // With offset 1, the device values 1 and 2 show "A" and "B" and the value 0 shows the empty
    // first entry; 3, past the last entry, and the lowest int32 both show "ERROR!".
    const int offset = 1;
    struct Case {
        std::int32_t value;
        QString text;
    } cases[] = {{1, "A"}, {2, "B"}, {0, ""}, {3, "ERROR!"}, {-2147483647 - 1, "ERROR!"}};
    for (const Case& c : cases) {
        device.setInt(kId, kInst, c.value);
        dropDown(WalkMode::Read, offset);
        binders->BulkParMultipleValues();
        EXPECT_EQ(dropLabel.text(), c.text) << c.value;
        EXPECT_EQ(combo.selectedIndex(), -1) << "a read leaves the selection alone";
    }

    // No selection and the empty entry both send nothing and let the walk go on.
    device.log.clear();
    EXPECT_FALSE(dropDown(WalkMode::Write, offset));  // nothing selected
    combo.setSelectedIndex(0);
    EXPECT_FALSE(dropDown(WalkMode::Write, offset));  // the empty entry
    EXPECT_TRUE(device.sets().empty());

    // Selecting "B" sends 2, shows "B" as the device's value and resets the selection to the empty
    // entry at index 0.
    combo.selectText("B");
    EXPECT_FALSE(dropDown(WalkMode::Write, offset));
    ASSERT_EQ(device.sets().size(), 1u);
    EXPECT_EQ(device.sets()[0].value, 2);
    EXPECT_EQ(dropLabel.text(), "B");
    EXPECT_EQ(combo.selectedIndex(), 0);

    combo.selectText("A");
    // With "PS" failing, the walk ends, the selection "A" stays for another try and the label
    // keeps "B", the value last written.
    device.failFrom("PS", 1);
    EXPECT_TRUE(dropDown(WalkMode::Write, offset));
    EXPECT_EQ(combo.selectedIndex(), 1) << "a failed write keeps the selection";
    EXPECT_EQ(dropLabel.text(), "B");
}

TEST_F(Binders, DropDownWithoutEntriesShowsError)
{
    // Without entries, even the value 0 has no entry to show.
    device.setInt(kId, kInst, 0);
    dropDown(WalkMode::Read, 0);
    binders->BulkParMultipleValues();
    EXPECT_EQ(dropLabel.text(), "ERROR!");
}

// ---- display texts -------------------------------------------------------------------------------

class DisplayTexts : public Binders {
protected:
    // The identifier of the display-text row; stored() gives the bytes the device holds under it.
    static constexpr std::uint32_t kText = 6024;
    std::vector<std::uint8_t> stored() { return device.texts[{kText, kInst}]; }
};

TEST_F(DisplayTexts, ReadShowsTheBytesUpToTheFirstZeroAsSingleByteCharacters)
{
    // The zero ends the text, so the "xy" after it is not shown, and the byte 0xB0 shows as the
    // single-byte character "°".
    device.texts[{kText, kInst}] = {'T', '=', 0xB0, 'C', 0, 'x', 'y'};
    displayText(WalkMode::Read);
    EXPECT_EQ(textLabel.text(), QString::fromUtf8("T=°C"));
    // A failed read leaves the text last read: an empty one would pass for the device's.
    device.texts[{kText, kInst}] = {'n', 'e', 'w', 0};
    // With "?VB" failing, the label keeps the text read before, and "new" never shows.
    device.failFrom("?VB", 1);
    displayText(WalkMode::Read);
    EXPECT_EQ(textLabel.text(), QString::fromUtf8("T=°C"));
}

TEST_F(DisplayTexts, WriteSendsValidTextsWithTheirZeroAndRefusesTheOthers)
{
    // A text is sent only when each character fits in one byte, its syntax checks out and it has
    // at most 230 characters. A syntax error or a wide character empties the box, an over-long
    // text stays in it, and only a sent text replaces "old" in the label.
    struct Case {
        QString typed;
        bool sent;
        QString boxAfter;
    } cases[] = {
        {QString::fromUtf8("T={1000;1;3;6}°C"), true, ""},
        {"T={1000;1;7;6}", false, ""},                  // syntax error: not sent, box emptied
        {QString::fromUtf8("Δ={1;1;1;1}"), false, ""},  // a character beyond one byte
        {QString(230, 'a'), true, ""},
        {QString(231, 'a'), false, QString(231, 'a')},  // too long: refused, kept for correcting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        device.log.clear();
        device.texts.clear();
        model->setText(3, "old");
        textBox.setText(c.typed);
        EXPECT_FALSE(displayText(WalkMode::Write));
        EXPECT_EQ(device.count("VB"), c.sent ? 1 : 0);
        if (c.sent) {
            const std::vector<std::uint8_t> bytes = stored();
            // The device receives the text plus its terminating zero, so 230 characters are stored
            // as 231 bytes.
            ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.typed.size()) + 1);
            EXPECT_EQ(bytes.back(), 0);
            // Reading the stored bytes up to their zero gives back exactly the typed text.
            EXPECT_EQ(QString::fromLatin1(reinterpret_cast<const char*>(bytes.data())), c.typed);
            EXPECT_EQ(textLabel.text(), c.typed);
        } else {
            EXPECT_EQ(textLabel.text(), "old");
        }
        EXPECT_EQ(textBox.text(), c.boxAfter);
    }
}

TEST_F(DisplayTexts, AFailedWriteKeepsTheTextStagedAndNeverEndsTheWalk)
{
    model->setText(3, "old");
    // Unlike a failed numeric write, a failed "VB" counts one communication error but does not end
    // the walk.
    device.failFrom("VB", 1);
    textBox.setText("Hello");
    EXPECT_FALSE(displayText(WalkMode::Write));
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(textLabel.text(), "old") << "not acknowledged: not shown as the device's";
    EXPECT_EQ(textBox.text(), "Hello") << "kept for the next write";
}

TEST_F(DisplayTexts, ValidationColoursInvalidTexts)
{
    struct Case {
        QString text;
        bool invalid;
    } cases[] = {
        {"", false},
        {"{1000;1;3;6}", false},
        {"{1000;1;3}", true},
        {QString::fromUtf8("Δ"), true},
        {QString(230, 'a'), false},
        {QString(231, 'a'), true},
    };
    // Validation applies the same three rules as a write (syntax, single-byte characters, at most
    // 230 characters), and an empty text is valid.
    for (const Case& c : cases) {
        textBox.setText(c.text);
        displayText(WalkMode::Validate);
        EXPECT_EQ(textBox.backColor(), c.invalid ? ui::colors::InvalidInput : ui::colors::Window)
            << c.text.toStdString();
    }
}

// ---- decimal comma -------------------------------------------------------------------------------

class GermanBinders : public Binders {
protected:
    // The same binders under a locale whose decimal separator is the comma.
    GermanBinders() : Binders(QLocale(QLocale::German, QLocale::Germany)) {}
};

TEST_F(GermanBinders, TypedAndShownNumbersUseTheDecimalComma)
{
    // The results match the English cases: "1,23" at 0.01 sends 123, "2,5" and "3,5" send 2 and 4,
    // and the shown values also use the comma.
    runWriteCases({
        {intLimits(0, 1000), 0.01, 2, "1,23", 123, "1,23", ""},
        {intLimits(0, 100), 1, 0, "2,5", 2, "2", ""},
        {intLimits(0, 100), 1, 0, "3,5", 4, "4", ""},
        {intLimits(0, 100), 1, 0, "150", 100, "100", ""},
        {floatLimits(-10, 10), 1, 2, "3,25", bitsOf(3.25f), "3,25", ""},
        {floatLimits(-10, 10), 1, -1, "-2,5", bitsOf(-2.5f), "-2,5", ""},
        {floatLimits(-10, 10), 1, 2, "12,5", bitsOf(10.0f), "10,00", ""},
        {intLimits(0, 1000), 0.1, -1, "2,5", 25, "2,5", ""},
    });

    // A read-back on a fresh model: the device value 501 at factor 0.01 shows as "5,01".
    rebuild();
    binders->PAR_LimitStoreSaveNewLimit(kId, kInst, intLimits(0, 1000));
    device.setInt(kId, kInst, 501);
    readBack(0.01, 2);
    EXPECT_EQ(label.text(), "5,01");
}

}  // namespace
}  // namespace kelvix::params
