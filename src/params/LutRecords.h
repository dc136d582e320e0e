#pragma once
// Compiled lookup-table records, the record memory and the table CRC: plain data, shared by
// the program (LutTable.h), kelvixctl and the simulated controller.
//
// Record layout (goes to the device byte for byte):
//   byte 0       instruction code
//   bytes 1..3   Field 1, unsigned 24-bit, little-endian
//   bytes 4..7   Field 2, 32 bits little-endian (signed integer or IEEE-754 single)
// Seen as two little-endian words: word 0 = code | Field 1 << 8, word 1 = Field 2.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvix::params::lut {

inline constexpr std::size_t kRecordSize = 8;
inline constexpr std::size_t kMaxRecords = 8192;
inline constexpr std::size_t kRecordsPerPage = 32;
inline constexpr std::size_t kPageSize = kRecordsPerPage * kRecordSize;  // 256 bytes
inline constexpr std::size_t kMemorySize = kMaxRecords * kRecordSize;    // 65536 bytes
inline constexpr std::uint32_t kMaxField1 = 0xFFFFFF;
inline constexpr std::uint32_t kMinRampTimeMs = 10;

enum class Code : std::uint8_t {
    TableInfo = 0,
    SinRampTo = 1,
    RepeatMark = 2,
    LinRampTime = 3,
    Status = 4,
    Wait = 5,
    SetFloat = 6,
    SetInt = 7,
    TillTempStable = 8,
    Eof = 254,
};

using Record = std::array<std::uint8_t, kRecordSize>;

struct RecordFields {
    std::uint8_t code = 0;
    std::uint32_t field1 = 0;  // 24 bits
    std::uint32_t field2 = 0;
};

Record makeRecord(std::uint8_t code, std::uint32_t field1, std::uint32_t field2);
RecordFields fieldsOf(const Record& record);

// The record memory: 8192 records, zero at start. A load compiles into a fresh memory that
// replaces the table's only when the whole file compiled.
class RecordMemory {
public:
    RecordMemory() : bytes_(kMemorySize, 0) {}

    Record record(std::size_t index) const;
    void setRecord(std::size_t index, const Record& record);
    // The 256 bytes of page `page` (0..255).
    std::span<const std::uint8_t, kPageSize> page(std::uint32_t page) const;
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// One word step of the table CRC (polynomial 0x04C11DB7, most significant bit first).
std::uint32_t CRC32Calc(std::uint32_t crc, std::uint32_t data);
// The CRC after a record's two words.
std::uint32_t LUT_AddCRC(std::uint32_t crc, const Record& record);
// CRC over the records before the first EOF record among the first `records`, stored in that
// EOF record's Field 2. Nothing (and nothing stored) when there is no EOF record there.
std::optional<std::uint32_t> LUT_AddCRC_ToTable(RecordMemory& memory, std::size_t records = kMaxRecords);

}  // namespace kelvix::params::lut
