#pragma once
// The window's view of the parameter model: each catalogue row's "Actual" label shows the
// device value (greyed while it is not current), and its "New" input shows the staged value
// (coloured when it would not be written as typed, with the reason as its hint, and in blue
// when it would change what the device holds). What the user types or selects in an input is
// staged in the model at once; code that still fills an input is staged the same way.

#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <vector>

namespace kelvix::params {

// Colours derived from the model's states.
namespace shades {
inline constexpr ui::Rgb NotCurrent{128, 128, 128};  // a device value that is stale or failed to read
inline constexpr ui::Rgb Pending{0, 0, 192};         // a staged value that would change the device

// Whether a device value in this state is shown as not current (greyed).
inline bool notCurrent(ValueState state)
{
    return state == ValueState::Stale || state == ValueState::Failed;
}
}  // namespace shades

// One catalogue row and the window elements bound to it.
struct BoundField {
    const CatalogueRow* row;
    ui::Element* label;
    ui::Element* input;  // text box or drop-down; nullptr for display-only values
};

class WindowMirror {
public:
    // The window must hold the catalogue's fields (params::addCatalogueFields); a missing element
    // is a programming error (std::logic_error). Shows the model's present state at once.
    WindowMirror(ui::WindowModel& window, ParameterModel& model);
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    const BoundField& field(int seq) const { return fields_.at(static_cast<std::size_t>(seq - 1)); }

private:
    void showDevice(int seq);
    void showStaged(int seq);
    void showEntries(int seq);
    void elementChanged(const ui::Change& change);

    ui::WindowModel& window_;
    ParameterModel& model_;
    std::vector<BoundField> fields_;   // index = seq - 1
    std::vector<int> seqOfElementId_;  // input element id -> seq, 0 for other elements
    int windowToken_ = 0;
    int modelToken_ = 0;
    bool showing_ = false;  // the mirror's own changes to an input are not staged again
};

}  // namespace kelvix::params
