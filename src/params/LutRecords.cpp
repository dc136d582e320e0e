/*
 * Packs and unpacks the 8-byte records, keeps them in a flat 64 KiB buffer read by record or by
 * 256-byte page, and computes the table CRC. LUT_AddCRC_ToTable reads records in order, feeds each
 * record's two little-endian words through CRC32Calc, and writes the result into the first EOF
 * record.
 */
#include "params/LutRecords.h"

#include <algorithm>

namespace kelvix::params::lut {

namespace {

void putLe(Record& r, std::size_t at, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        r[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLe(const Record& r, std::size_t at, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= std::uint32_t{r[at + i]} << (8 * i);
    return v;
}

}  // namespace

Record makeRecord(std::uint8_t code, std::uint32_t field1, std::uint32_t field2)
{
    Record r{};
    r[0] = code;
    // Field 1 keeps only its low 24 bits: 0x1234567 is stored as 0x234567.
    putLe(r, 1, field1 & kMaxField1, 3);
    putLe(r, 4, field2, 4);
    return r;
}

RecordFields fieldsOf(const Record& record)
{
    return {record[0], getLe(record, 1, 3), getLe(record, 4, 4)};
}

Record RecordMemory::record(std::size_t index) const
{
    Record r{};
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(index * kRecordSize), kRecordSize, r.begin());
    return r;
}

void RecordMemory::setRecord(std::size_t index, const Record& record)
{
    std::copy(record.begin(), record.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(index * kRecordSize));
}

std::span<const std::uint8_t, kPageSize> RecordMemory::page(std::uint32_t page) const
{
    return std::span<const std::uint8_t, kPageSize>(
        bytes_.data() + std::size_t{page % (kMaxRecords / kRecordsPerPage)} * kPageSize, kPageSize);
}

std::uint32_t CRC32Calc(std::uint32_t crc, std::uint32_t data)
{
    crc ^= data;
    for (int i = 0; i < 32; ++i)
        crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    return crc;
}

std::uint32_t LUT_AddCRC(std::uint32_t crc, const Record& record)
{
    crc = CRC32Calc(crc, getLe(record, 0, 4));
    return CRC32Calc(crc, getLe(record, 4, 4));
}

std::optional<std::uint32_t> LUT_AddCRC_ToTable(RecordMemory& memory, std::size_t records)
{
    // Starts from all ones, and the result is stored without a final XOR.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < std::min(records, kMaxRecords); ++i) {
        Record r = memory.record(i);
        // The EOF record itself is not part of the CRC; only its Field 2 is overwritten, and its
        // code and Field 1 are kept.
        if (r[0] == static_cast<std::uint8_t>(Code::Eof)) {
            putLe(r, 4, crc, 4);
            memory.setRecord(i, r);
            return crc;
        }
        crc = LUT_AddCRC(crc, r);
    }
    return std::nullopt;
}

}  // namespace kelvix::params::lut
