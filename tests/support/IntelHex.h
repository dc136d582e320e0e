#pragma once
// Intel-HEX text for firmware-update tests: data records of 16 bytes with correct checksums,
// an end-of-file record, and a temporary file to write them to.

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kelvix::test {

// One record ":LLAAAATT<data>CC" with a correct checksum (or a wrong one when `breakChecksum`).
inline std::string hexRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data,
                             bool breakChecksum = false)
{
    std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    for (std::uint8_t b : data) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
        sum = static_cast<std::uint8_t>(sum + b);
    }
    char check[3];
    std::snprintf(check, sizeof check, "%02X", static_cast<std::uint8_t>(-sum - (breakChecksum ? 1 : 0)) & 0xFF);
    return line + check;
}

inline std::string endRecord()
{
    return ":00000001FF";
}

// `dataLines` data records of 16 bytes (contents follow `seed`), then the end record; each
// line ends with `ending`.
inline std::string intelHexFile(int dataLines, const std::string& ending = "\r\n", std::uint32_t seed = 1)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(dataLines + 1) * (43 + ending.size()));
    std::uint32_t x = seed;
    for (int k = 0; k < dataLines; ++k) {
        std::vector<std::uint8_t> data(16);
        for (auto& b : data) {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(x >> 16);
        }
        text += hexRecord(static_cast<std::uint16_t>(k * 16), 0, data) + ending;
    }
    return text + endRecord() + ending;
}

// Writes files into a temporary directory that lives as long as this object.
class TempFiles {
public:
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

}  // namespace kelvix::test
