/*
 * Vets a requested write on a device that sits in a rack, using the parameter model's device
 * values and staged values. When the rack output is a known non-zero integer, a changed device
 * address needs a Yes to stay staged. A changed baud rate is always removed from the staged values
 * after an error message.
 */
#include "app/RackAddressCheck.h"

#include <cmath>

namespace kelvix::app {

// The three rows are resolved from their catalogue label names once and reused for every check.
RackAddressCheck::RackAddressCheck(ui::WindowModel& window, params::ParameterModel& parameters)
    : window_(window),
      parameters_(parameters),
      rackOutput_(params::ParameterModel::seqOf("label_PAR_RACK_OUTPUT_CH1")),
      deviceAddress_(params::ParameterModel::seqOf("label_PAR_RS485_1_ADDRESS")),
      baudRate_(params::ParameterModel::seqOf("label_PAR_UART_BAUDRATE3"))
{
}

std::optional<qlonglong> RackAddressCheck::deviceInteger(int seq) const
{
    const params::DeviceValue& d = parameters_[seq].device;
    // A value counts only when it was read and is whole. 3.0 gives 3, while 3.5 or a value never
    // read gives nothing.
    if (!d.known() || !d.number || std::trunc(*d.number) != *d.number)
        return std::nullopt;
    return static_cast<qlonglong>(*d.number);
}

std::optional<qlonglong> RackAddressCheck::stagedInteger(int seq) const
{
    bool ok = false;
    // The typed text is trimmed first, so " 12 " gives 12. "12.0" or an empty text fails
    // toLongLong and gives nothing.
    const qlonglong v = parameters_[seq].staged.text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

void RackAddressCheck::AskIfDeviceAddressShouldBeChangedInRCKSituation()
{
    const std::optional<qlonglong> rack = deviceInteger(rackOutput_);
    if (!rack || *rack == 0)
        return;  // not in a rack, or the rack terminal was never read

    // Values are compared as integers; a current value that was never read counts as different.
    if (parameters_[deviceAddress_].staged.staged()) {
        const std::optional<qlonglong> wanted = stagedInteger(deviceAddress_);
        const std::optional<qlonglong> current = deviceInteger(deviceAddress_);
        // A device address that was never read, or a staged text that is not an integer, still
        // triggers the question. Only an equal pair of integers passes silently.
        if (!wanted || !current || *wanted != *current) {
            const ui::DialogResult answer = window_.messageBox(
                QStringLiteral("Changing the 'Device Address' will result in an RCK-7400 communication error! "
                               "Rebooting the RCK-7400 will be required.\nPlease make sure that the new "
                               "\u2018Device Address\u2019 is only used once in this RCK-7400.\nDo you really want "
                               "to change the Device Address?"),
                QStringLiteral("Device Address Warning"), ui::Buttons::YesNo, ui::Icon::Warning);
            if (answer != ui::DialogResult::Yes)
                parameters_.clearStaged(deviceAddress_);
        }
    }
    // The baud rate gets no question. Any staged value that is not equal to the known device value
    // is announced as an error and dropped. A staged value equal to the current one is left
    // staged.
    if (parameters_[baudRate_].staged.staged()) {
        const std::optional<qlonglong> wanted = stagedInteger(baudRate_);
        const std::optional<qlonglong> current = deviceInteger(baudRate_);
        if (wanted && current && *wanted == *current)
            return;
        window_.messageBox(QStringLiteral("Changing the 'Base Baud Rate' on this interface will result in an "
                                          "RCK-7400 communication error! Changing is not allowed!."),
                           QStringLiteral("Base Baud Rate Error"), ui::Buttons::OK, ui::Icon::Error);
        parameters_.clearStaged(baudRate_);
    }
}

}  // namespace kelvix::app
