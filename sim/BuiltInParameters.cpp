// The small parameter set the simulated controller starts with: identity values, the
// monitor values of both channels and a few settings, so that every command can be served
// before a full parameter table is loaded.

#include "SimDevice.h"

#include <cstdint>

namespace kelvix::sim {

void SimDevice::addBuiltInParameters()
{
    const auto version = static_cast<std::int32_t>(identity_.version);
    const auto build = static_cast<std::int32_t>(identity_.build);
    constexpr bool kReadOnly = false;

    // Identity and versions
    store32_.addParameter(intParameter(0x02010000, 1, 0, 65535, 150, kReadOnly));        // hardware version
    store32_.addParameter(intParameter(0x02010001, 1, 0, INT32_MAX, 12345, kReadOnly));  // serial number
    store32_.addParameter(intParameter(0x02010002, 1, 0, 65535, 4790, kReadOnly));       // device type
    store32_.addParameter(intParameter(0x02010005, 1, 0, 65535, 500, kReadOnly));        // min downgrade version
    store32_.addParameter(intParameter(0x01010023, 1, 0, 65535, version, kReadOnly));    // firmware version
    store32_.addParameter(intParameter(0x01010024, 1, 0, 65535, build, kReadOnly));      // build number

    // Device-wide monitor values
    store32_.addParameter(floatParameter(0x0101001B, 1, -50, 150, 35.5f, kReadOnly));    // device temperature
    store32_.addParameter(floatParameter(0x0101001C, 1, 0, 60, 24.0f, kReadOnly));       // input voltage
    store32_.addParameter(intParameter(0x01010020, 1, 0, 255, 0, kReadOnly));            // error number
    store32_.addParameter(intParameter(0x01010025, 1, 0, 255, 0, kReadOnly));            // error instance
    store32_.addParameter(intParameter(0x01010026, 1, 0, INT32_MAX, 0, kReadOnly));      // error parameter
    store32_.addParameter(intParameter(0x010100A6, 1, 0, 1, 0, kReadOnly));              // flash status

    for (std::uint8_t ch : {1, 2}) {
        const float offset = ch == 1 ? 0.0f : -0.5f;
        store32_.addParameter(floatParameter(0x01020058, ch, -300, 500, 25.0f + offset, kReadOnly));  // object temp
        store32_.addParameter(floatParameter(0x0102005A, ch, -300, 500, 30.0f + offset, kReadOnly));  // sink temp
        store32_.addParameter(floatParameter(0x010200A2, ch, -300, 500, 25.0f, kReadOnly));           // target temp
        store32_.addParameter(floatParameter(0x01020017, ch, -20, 20, 0.0f, kReadOnly));              // output current
        store32_.addParameter(floatParameter(0x01020019, ch, -30, 30, 0.0f, kReadOnly));              // output voltage
        store32_.addParameter(floatParameter(0x0102002B, ch, -100, 100, 0.0f, kReadOnly));            // control variable
        // Settings
        store32_.addParameter(intParameter(0x00020000, ch, 0, 2, 2));                  // control input selection
        store32_.addParameter(intParameter(0x00020002, ch, 0, 3, 0));                  // output stage enable
        store32_.addParameter(floatParameter(0x00020014, ch, -200, 400, 25.0f));       // target object temperature
    }
    store32_.addParameter(intParameter(0x00010012, 1, 0, 254, identity_.address));     // device address

    // 16-bit identifiers: self-test triggers and the display texts of three lines
    for (std::uint8_t ch : {1, 2})
        store16_.addParameter(intParameter(6051, ch, 0, 1, 0));
    for (std::uint8_t line : {1, 2, 3}) {
        store16_.addBytes(6024, line, "Kelvix", 232);
        store16_.addBytes(6025, line, "", 232);
        store16_.addBytes(6026, line, "Starting", 232);
    }
}

}  // namespace kelvix::sim
