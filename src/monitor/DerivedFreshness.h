#pragma once
// Displays computed from device values, which the window mirror does not show (the actual
// output power, the value strip below the pages, the error description, the copied sensor
// types, the GPIO input states), look like the values they come from: greyed while any of
// their sources is stale (the link went down) or failed to read, and back to normal as soon
// as all of them are read again. Follows the parameter model's announcements; needs no cycle.

#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <vector>

namespace kelvix::monitor {

class DerivedFreshness {
public:
    // The window must hold the derived displays; a missing one is a programming error
    // (std::logic_error). Shows the model's present state at once.
    DerivedFreshness(ui::WindowModel& window, params::ParameterModel& model);
    ~DerivedFreshness();
    DerivedFreshness(const DerivedFreshness&) = delete;
    DerivedFreshness& operator=(const DerivedFreshness&) = delete;

private:
    struct Derived {
        ui::Element* element;
        std::vector<int> sources;  // catalogue rows
    };
    void show(const Derived& d) const;

    params::ParameterModel& model_;
    std::vector<Derived> derived_;
    std::vector<std::vector<std::size_t>> derivedOfRow_;  // index = seq - 1
    int token_ = 0;
};

}  // namespace kelvix::monitor
