#pragma once
// The generic parameter tool of the Control tab: read, write and inspect any device value by
// its 16-bit identifier and instance with control frames, and reset the device. Each
// operation returns true when its request failed (the link is then torn down through
// CommError); a text box that holds no number of the required kind sends nothing, says so in
// the status line and is no failure, so the main cycle goes on.

#include "app/CycleSteps.h"
#include "link/Link.h"
#include "params/NumberFormat.h"
#include "ui/model/WindowModel.h"

#include <cstdint>
#include <span>

namespace kelvix::app {

class GenericTool final : public GenericToolRole {
public:
    GenericTool(ui::WindowModel& window, link::Link& link, const params::NumberFormat& format);

    bool Control_ReadParameter() override;
    bool Control_SetAsFloatParameter() override;
    bool Control_SetAsintParameter() override;
    bool Control_SendReset() override;
    bool Control_ReadLimit() override;
    // "?VM" for the value; copies the first maxLength bytes of the answer (at most the buffer's
    // size) into `answer`. True when the request failed.
    bool Control_ReadMetaData(std::int32_t ParamId, std::int32_t ParamInst, std::span<char> answer,
                              std::int32_t maxLength);

    // Address destination of the tool's requests (the link replaces it by the device address).
    std::int32_t ContComDestAddr = 0;

private:
    struct Target {
        std::uint32_t id16;
        std::uint32_t inst;
    };
    // Identifier and instance from their text boxes; nothing (and a status text) when either
    // is no whole number.
    std::optional<Target> target();
    std::optional<std::int32_t> wholeNumber(ui::Element& box, const QString& caption);
    void appendLine(const QString& line);
    // A control query or set; a failure runs CommError.
    link::Answer query(const std::string& payload);
    bool set(const std::string& payload);

    ui::WindowModel& window_;
    link::Link& link_;
    const params::NumberFormat& format_;
    ui::Element& id_;
    ui::Element& instance_;
    ui::Element& value_;
    ui::Element& results_;
    ui::Element& status_;
};

// The list lines of the tool, exactly as shown (each at most 99 characters).
QString readParameterLine(std::uint32_t raw);
QString readLimitLine(std::uint8_t type, std::uint32_t minimum, std::uint32_t maximum);

}  // namespace kelvix::app
