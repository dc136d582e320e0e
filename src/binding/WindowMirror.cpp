/*
 * Keeps a window's value labels and inputs in step with the parameter model, in both directions.
 * The constructor binds each catalogue row to its named elements and stages what the inputs
 * already hold. It then shows the model and subscribes to both the model and the window; the
 * destructor drops both subscriptions. Model changes repaint labels and inputs, and user edits to
 * inputs are staged back into the model.
 */
#include "binding/WindowMirror.h"

#include <stdexcept>
#include <string>

namespace kelvix::params {

namespace {

// An empty name means the row has no such element and gives nullptr. A named element that the
// window lacks is a logic error, thrown at construction.
ui::Element* required(ui::WindowModel& window, std::string_view name)
{
    if (name.empty())
        return nullptr;
    ui::Element* e = window.find(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!e)
        throw std::logic_error("window mirror: window element missing: " + std::string(name));
    return e;
}

}  // namespace

WindowMirror::WindowMirror(ui::WindowModel& window, ParameterModel& model) : window_(window), model_(model)
{
    fields_.reserve(model.rows().size());
    for (const CatalogueRow& row : model.rows()) {
        BoundField f{&row, required(window, row.valueLabel), required(window, row.input)};
        // Only numeric rows may lack an input (display-only values); every row has a value label.
        if (!f.label || (!f.input && !row.isNumeric()))
            throw std::logic_error("window mirror: catalogue row " + std::to_string(row.seq) + " lacks an element");
        fields_.push_back(f);
        if (f.input) {
            // Maps an input's element id to its row's seq, with 0 marking unbound ids. For
            // example, an input with id 12 grows the table to 13 slots and fills slot 12.
            const auto id = static_cast<std::size_t>(f.input->id());
            if (seqOfElementId_.size() <= id)
                seqOfElementId_.resize(id + 1, 0);
            seqOfElementId_[id] = row.seq;
        }
    }
    // What the inputs hold already (a window built and filled before the model) is staged;
    // then the window shows the model.
    for (const BoundField& f : fields_) {
        if (!f.input)
            continue;
        // Runtime entries are copied from the input into the model first, so the selected index is
        // staged against the input's own item list.
        if (f.row->isDropDown()) {
            if (f.row->hasRuntimeEntries())
                model_.setEntries(f.row->seq, f.input->items());
            static_cast<void>(model_.stageEntry(f.row->seq, f.input->selectedIndex()));
        } else {
            model_.stage(f.row->seq, f.input->text());
        }
    }
    // The label is shown before the input because showStaged colours the input by model_.pending,
    // which compares against the device value.
    for (const BoundField& f : fields_) {
        showDevice(f.row->seq);
        if (f.input)
            showStaged(f.row->seq);
    }
    modelToken_ = model_.subscribe([this](int seq, ParameterModel::Change change) {
        switch (change) {
        case ParameterModel::Change::Device:
            showDevice(seq);
            if (field(seq).input)
                showStaged(seq);  // whether the staged value is pending depends on the device value
            break;
        case ParameterModel::Change::Staged: showStaged(seq); break;
        case ParameterModel::Change::Entries: showEntries(seq); break;
        }
    });
    windowToken_ = window_.subscribe([this](const ui::Change& change) { elementChanged(change); });
}

WindowMirror::~WindowMirror()
{
    window_.unsubscribe(windowToken_);
    model_.unsubscribe(modelToken_);
}

void WindowMirror::showDevice(int seq)
{
    const BoundField& f = field(seq);
    const DeviceValue& d = model_[seq].device;
    ui::Element& label = *f.label;
    label.setText(d.text);
    if (f.row->isNumeric())
        label.setRaw(d.raw);
    label.setForeColor(shades::notCurrent(d.state) ? shades::NotCurrent : ui::colors::ControlText);
}

void WindowMirror::showStaged(int seq)
{
    const BoundField& f = field(seq);
    const Parameter& p = model_[seq];
    const StagedValue& s = p.staged;
    ui::Element& input = *f.input;
    // While set, elementChanged ignores the property changes these setters raise, so a repaint is
    // never staged back as a user edit.
    showing_ = true;
    if (f.row->isDropDown()) {
        input.setSelectedIndex(s.entry);
    } else {
        input.setText(s.text);
        const bool refused = s.status == StagedStatus::Clamped || s.status == StagedStatus::NotANumber ||
                             s.status == StagedStatus::Refused;
        input.setBackColor(refused ? ui::colors::InvalidInput : ui::colors::Window);
    }
    input.setToolTip(s.reason);
    input.setForeColor(model_.pending(seq) ? shades::Pending : ui::colors::ControlText);
    showing_ = false;
}

void WindowMirror::showEntries(int seq)
{
    ui::Element& input = *field(seq).input;
    showing_ = true;
    // The lists are compared first, so the input is only given new items when the model's entries
    // differ.
    if (input.items() != model_[seq].entries)
        input.setItems(model_[seq].entries);
    showing_ = false;
}

void WindowMirror::elementChanged(const ui::Change& change)
{
    if (showing_)
        return;
    const auto id = static_cast<std::size_t>(change.element->id());
    // Changes from elements that are not bound inputs, whether beyond the table or mapped to 0,
    // are ignored.
    if (id >= seqOfElementId_.size() || seqOfElementId_[id] == 0)
        return;
    const int seq = seqOfElementId_[id];
    const ui::Element& input = *change.element;
    switch (change.prop) {
    case ui::Prop::Text:
        // Text changes on a drop-down are not staged; its selection arrives as a SelectedIndex
        // change.
        if (!field(seq).row->isDropDown())
            model_.stage(seq, input.text());
        break;
    case ui::Prop::SelectedIndex: static_cast<void>(model_.stageEntry(seq, input.selectedIndex())); break;
    case ui::Prop::Items: model_.setEntries(seq, input.items()); break;
    default: break;
    }
}

}  // namespace kelvix::params
