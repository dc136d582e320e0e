/*
 * Runs the small per-cycle and per-press device services: it copies device texts into the
 * sensor-type copies and the value strip, colours the strip by stability, enables Reset from the
 * flash status, keeps the unique identifier and sends the checked address broadcast, GPIO labels
 * and one-shot writes. The constructor resolves every catalogue row and window element once, so
 * the service methods only read the parameter model's device text or query the device. Button
 * presses arrive as ActionFlags that take consumes, so each press acts once. The parsing helpers
 * are free functions, so checkAddressFields and gpioInputStates can be used without a window.
 */
#include "maintenance/SpecialFunctions.h"

#include "maintenance/ElementNames.h"

namespace kelvix::maintenance {

namespace {

// A whole decimal number with no sign (the user's "-1" is not one) that fits into 32 bits.
std::optional<std::uint32_t> unsignedDecimal(const QString& text)
{
    // A leading minus is refused before conversion, so "-1" is rejected whatever toULongLong would
    // make of it.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok);
    // Example: "4294967295" passes, while "4294967296" and non-numbers are refused.
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::optional<std::int32_t> signedDecimal(const QString& text)
{
    bool ok = false;
    // Negative numbers are accepted here, so that checkAddressFields can report its own "<0"
    // messages; text beyond the int range fails the conversion.
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<std::array<QString, 8>> gpioInputStates(const QString& inputState)
{
    std::array<QString, 8> out;
    // "?" marks an unknown state and turns all eight labels into "?".
    if (inputState == QLatin1String("?")) {
        out.fill(QStringLiteral("?"));
        return out;
    }
    const std::optional<std::uint32_t> bits = unsignedDecimal(inputState);
    if (!bits)
        return std::nullopt;
    // Bit k goes to label k, for example "5" gives "1", "0", "1" and then five "0"; bits above 7
    // are ignored.
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = (*bits >> k) & 1u ? QStringLiteral("1") : QStringLiteral("0");
    return out;
}

AddressCheck checkAddressFields(const QString& deviceType, const QString& serialNumber, const QString& option,
                                const QString& newAddress)
{
    const auto type = signedDecimal(deviceType);
    const auto serial = signedDecimal(serialNumber);
    const auto opt = unsignedDecimal(option);
    const auto address = unsignedDecimal(newAddress);
    // All four fields must parse before any range check, so an option of "-3" gets the general
    // message, because unsignedDecimal refuses the minus.
    if (!type || !serial || !opt || !address)
        return {std::nullopt, QStringLiteral("Please write a decimal number to the fields!")};
    // The checks run in field order, and the first one that fails supplies the message, for
    // example option "256" gives "Option Field is >255".
    if (*type < 0)
        return {std::nullopt, QStringLiteral("Device type is <0")};
    if (*serial < 0)
        return {std::nullopt, QStringLiteral("Serial Number is <0")};
    if (*opt > 255)
        return {std::nullopt, QStringLiteral("Option Field is >255")};
    if (*address > 255)
        return {std::nullopt, QStringLiteral("New Address Field is >255")};
    // Both small values are known to be at most 255 here, so the narrowing keeps them unchanged.
    return {AddressRequest{*type, *serial, static_cast<std::uint8_t>(*opt), static_cast<std::uint8_t>(*address)}, {}};
}

SpecialFunctions::SpecialFunctions(ui::WindowModel& window, const params::ParameterModel& parameters,
                                   params::ParameterAccess& params, params::ServiceValues& values, ActionFlags& flags)
    : window_(window),
      parameters_(parameters),
      params_(params),
      values_(values),
      flags_(flags),
      resetButton_(window["button_Reset"]),
      uniqueIdLabel_(window["label_UniqueId"]),
      inputState_(params::ParameterModel::seqOf("label_PAR_PBC_RES_InputState"))
{
    for (int ch = 1; ch <= 2; ++ch) {
        channels_[static_cast<std::size_t>(ch - 1)] = Channel{
            .sensorTypeSource = rowOfElement(numberedName("label_PAR_TOBJ_SENS_TYPE%1", ch)),
            .sensorTypeCopy = &window[numberedName("label_ObjectSensorType%1", ch)],
            .sinkSensorType = &window[numberedName("label_SinkSensorType%1", ch)],
            .objectTemperature = rowOfElement(numberedName("label_PAR_OBJ%1_TEMPERATURE", ch)),
            .actualCurrent = rowOfElement(numberedName("label_PAR_TEC%1_Act_I", ch)),
            .actualVoltage = rowOfElement(numberedName("label_PAR_TEC%1_Act_U", ch)),
            .stripTemperature = &window[numberedName("label_Bar_ObjectTemp%1", ch)],
            .stripCurrent = &window[numberedName("label_Bar_ActCurrent%1", ch)],
            .stripVoltage = &window[numberedName("label_Bar_ActVoltage%1", ch)],
        };
    }
    // GPIO labels 1 to 8 are stored at indices 0 to 7, matching bit k in gpioInputStates.
    for (int k = 1; k <= 8; ++k)
        gpioInputs_[static_cast<std::size_t>(k - 1)] = &window[numberedName("label_PAR_PBC_GPIO%1_InputState", k)];
    // The order is device type, serial number, option, new address and then the Set button;
    // SetAddressFeature reads indices 0 to 3 as the four fields in that order.
    addressControls_ = {&window["textBox_SetAddress_DeviceType"], &window["textBox_SetAddress_SerialNumber"],
                        &window["textBox_SetAddress_Option"], &window["textBox_SetAddress_NewAddress"],
                        &window["button_SetAddress_Set"]};
}

const QString& SpecialFunctions::shown(int seq) const
{
    // The returned reference points into the model's row, not to a copy.
    return parameters_[seq].device.text;
}

void SpecialFunctions::ServiceSpecialFunctions()
{
    for (Channel& c : channels_) {
        c.sensorTypeCopy->setText(shown(c.sensorTypeSource));
        // The sink sensor type always shows "NTC".
        c.sinkSensorType->setText(QStringLiteral("NTC"));
    }
    for (Channel& c : channels_) {
        c.stripTemperature->setText(shown(c.objectTemperature) + QStringLiteral(" °C"));
        c.stripCurrent->setText(shown(c.actualCurrent) + QStringLiteral(" A"));
        c.stripVoltage->setText(shown(c.actualVoltage) + QStringLiteral(" V"));
    }
    // Instances 1 and 2 map to channels_[0] and channels_[1].
    for (std::uint32_t inst = 1; inst <= 2; ++inst) {
        // A failed read has dropped the link and counts as "not stable".
        const std::int32_t state = params_.PAR_Get(kParObjectStability, inst).value_or(0);
        ui::Element& strip = *channels_[inst - 1].stripTemperature;
        switch (state) {
        case 0: strip.setBackColor(ui::colors::Control); break;
        case 1: strip.setBackColor(ui::colors::Orange); break;
        case 2: strip.setBackColor(ui::colors::Lime); break;
        default: break;  // unknown states leave the colour as it is
        }
    }
}

void SpecialFunctions::GetFlashStatus()
{
    const std::optional<std::int32_t> busy = params_.PAR_Get(kParFlashStatus, 1);
    // A failed read leaves the button as it was; otherwise Reset is disabled only while the status
    // is 1.
    if (busy)
        resetButton_.setEnabled(*busy != 1);
}

void SpecialFunctions::UpdateUniqueId()
{
    // A failed query has dropped the link; the label keeps its last text.
    if (const std::optional<params::UniqueId> id = values_.readUniqueId()) {
        // The text is stored before the label is set, so uniqueId() matches the label; it stays
        // "NA" until the first successful read.
        uniqueId_ = params::uniqueIdText(*id);
        uniqueIdLabel_.setText(uniqueId_);
    }
}

void SpecialFunctions::SetAddressFeature()
{
    // The fields are enabled on every call, whether or not Set was pressed.
    for (ui::Element* e : addressControls_)
        e->setEnabled(true);
    // Taking the flag consumes the press, so each press is checked and sent at most once.
    if (!ActionFlags::take(flags_.button_SetAddressAction))
        return;
    const AddressCheck check = checkAddressFields(addressControls_[0]->text(), addressControls_[1]->text(),
                                                  addressControls_[2]->text(), addressControls_[3]->text());
    if (!check.request) {
        // Invalid fields show the check's message and send nothing.
        window_.messageBox(check.error, QStringLiteral("Set Address Error"), ui::Buttons::OK, ui::Icon::Error);
        return;
    }
    const AddressRequest& r = *check.request;
    // Nobody answers a broadcast, so its outcome says nothing about the devices.
    static_cast<void>(values_.broadcastSetAddress(r.deviceType, r.serialNumber, r.option, r.address));
    // The confirmation is shown whatever the broadcast returned.
    window_.messageBox(QStringLiteral("Package sent!"), QStringLiteral("Set Address"), ui::Buttons::OK,
                       ui::Icon::Information);
}

void SpecialFunctions::showGpioInputStates()
{
    const auto states = gpioInputStates(shown(inputState_));
    if (!states)
        return;  // neither "?" nor a number: the labels keep what they show
    for (std::size_t k = 0; k < gpioInputs_.size(); ++k)
        gpioInputs_[k]->setText((*states)[k]);
}

void SpecialFunctions::sendRequestedAdsSelfTests()
{
    // Each press is written once; a failed write has dropped the link and is not repeated.
    if (ActionFlags::take(flags_.button_AdsSelfTest1_Start))
        static_cast<void>(values_.writeValue(kValAdsSelfTestTrigger, 1, 1));
    if (ActionFlags::take(flags_.button_AdsSelfTest2_Start))
        static_cast<void>(values_.writeValue(kValAdsSelfTestTrigger, 2, 1));
}

void SpecialFunctions::sendRequestedSinkFilterReset()
{
    // The reset is one write of 1 at instance 1, made only for a pending press.
    if (ActionFlags::take(flags_.button_SinkFilterReset_Start))
        static_cast<void>(params_.PAR_Set(kParSinkFilterReset, 1, 1));
}

}  // namespace kelvix::maintenance
