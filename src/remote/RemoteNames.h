#pragma once
// The dotted remote names of "Set Parameter" and "Get Parameter" and the window fields (or
// action flags) behind them. Names match exactly and case-sensitively; the misspelt ones
// ("Acutal") are part of the protocol.

#include "remote/RemoteEngine.h"

#include <QString>

#include <span>
#include <string_view>

namespace kelvix::remote {

struct SetTarget {
    enum class Kind : std::uint8_t { TextField, DropDown, ActionFlag };
    std::string_view name;
    Kind kind;
    std::string_view field;  // text box or drop-down; empty for an action flag
    RemoteFlag flag;         // ActionFlag only
};

struct GetTarget {
    std::string_view name;
    std::string_view field;  // a value field: its raw value is the reply
};

std::span<const SetTarget> setParameterTargets();
std::span<const GetTarget> getParameterTargets();

// The entry with exactly this name, or nullptr.
const SetTarget* findSetTarget(const QString& name);
const GetTarget* findGetTarget(const QString& name);

}  // namespace kelvix::remote
