#pragma once
// Device values put into a parameter model as a read would leave them, for tests of the
// components that read the model: a number in the row's units (shown with the row's decimals),
// a drop-down's entry by its text, or "no value" (a value the device did not give as a number).

#include "params/CatalogueRow.h"
#include "params/ParameterModel.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace kelvix::test {

inline void showNumber(params::ParameterModel& model, std::string_view element, std::optional<double> value)
{
    const int seq = params::ParameterModel::seqOf(element);
    const params::CatalogueRow& row = *params::rowBySeq(seq);
    const QString text = value ? model.numberFormat().decimals(*value, row.decimals) : QStringLiteral("NA");
    model.setShown(seq, text, value);
}

inline void showEntry(params::ParameterModel& model, std::string_view element, const QString& entryText)
{
    const int seq = params::ParameterModel::seqOf(element);
    const qsizetype k = model[seq].entries.indexOf(entryText);
    if (k < 1)
        throw std::logic_error("no such entry: " + entryText.toStdString());
    model.setEntryValue(seq, params::rowBySeq(seq)->deviceValueOfIndex(static_cast<int>(k)));
}

// A device value by the text a read would show: an entry of a drop-down row (a text no entry
// has stands for a value outside the list), else the text of a number (or a stand-in such as
// "NA", which is no number).
inline void showText(params::ParameterModel& model, std::string_view element, const QString& text)
{
    const int seq = params::ParameterModel::seqOf(element);
    const params::CatalogueRow& row = *params::rowBySeq(seq);
    if (row.isDropDown() && model[seq].entries.indexOf(text) >= 1)
        showEntry(model, element, text);
    else if (row.isDropDown())
        model.setEntryValue(seq, row.deviceValueOfIndex(-1));
    else
        model.setShown(seq, text, model.numberFormat().parseDouble(text));
}

}  // namespace kelvix::test
