/*
 * Stores the logger's rows compactly. Columns are kept as an ordered list plus a name-to-index
 * map. A row is filled in current_ between beginRow and commitRow, then packed into 4-bit codes,
 * two per byte, and unpacked again by row(). Each cell ends with an end code. A row committed
 * before later columns existed therefore yields fewer cells, and row() pads it with empty ones.
 */
#include "monitor/MonitorTable.h"

namespace kelvix::monitor {

namespace {

// Packing: one 4-bit code per character. Digits and the usual number characters have codes
// of their own; any other character is an escape code followed by its UTF-16 unit in four
// codes; a cell ends with the end code.
constexpr std::uint8_t kEscape = 14;
constexpr std::uint8_t kEndOfCell = 15;
// Code k stands for kSymbols[k] for k from 0 to 13; codes 14 and 15 are the escape and end codes.
constexpr char kSymbols[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', ',', '-', ':'};

int symbolCode(QChar c)
{
    const char16_t u = c.unicode();
    // Digits map to their own value, for example '7' to 7.
    if (u >= '0' && u <= '9')
        return u - '0';
    for (int k = 10; k < 14; ++k)
        if (u == static_cast<char16_t>(kSymbols[k]))
            return k;
    return -1;
}

class NibbleWriter {
public:
    explicit NibbleWriter(std::string& out) : out_(out) {}
    void put(std::uint8_t code)
    {
        // The first code of a pair starts a new byte in the low half; the second is ORed into its
        // high half. Codes 1, 2, 15 ("12" and its end) give bytes 0x21, 0x0F.
        if (high_)
            out_.back() = static_cast<char>(static_cast<std::uint8_t>(out_.back()) | (code << 4));
        else
            out_.push_back(static_cast<char>(code));
        high_ = !high_;
    }

private:
    std::string& out_;
    bool high_ = false;
};

class NibbleReader {
public:
    explicit NibbleReader(const std::string& in) : in_(in) {}
    // Each byte holds two codes, so the end is twice the size. A trailing high half left at zero
    // is read as a code, but no end code follows it, so it never becomes a cell.
    bool atEnd() const { return pos_ >= 2 * in_.size(); }
    std::uint8_t get()
    {
        const auto byte = static_cast<std::uint8_t>(in_[pos_ / 2]);
        // Even positions read the low half and odd positions the high half, matching the writer.
        const std::uint8_t code = (pos_ % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
        ++pos_;
        return code;
    }

private:
    const std::string& in_;
    std::size_t pos_ = 0;
};

}  // namespace

int MonitorTable::column(const QString& name) const
{
    const auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
}

int MonitorTable::addColumn(const QString& name)
{
    // A duplicate name returns the existing index and adds nothing.
    if (const int existing = column(name); existing >= 0)
        return existing;
    columns_.append(name);
    const int index = static_cast<int>(columns_.size()) - 1;
    byName_.emplace(name, index);
    // Grows an open row so the walk can fill a column it creates during that same row.
    if (rowOpen_)
        current_.resize(columns_.size());
    return index;
}

void MonitorTable::beginRow()
{
    // Discards any row that was begun and not committed.
    current_.assign(columns_.size(), QString());
    rowOpen_ = true;
}

void MonitorTable::setCell(int column, const QString& text)
{
    // Cells set with no open row, or outside the columns, are ignored.
    if (!rowOpen_ || column < 0 || column >= columnCount())
        return;
    current_[static_cast<std::size_t>(column)] = text;
}

void MonitorTable::commitRow()
{
    if (!rowOpen_)
        return;
    std::string packed;
    NibbleWriter w(packed);
    for (const QString& cell : current_) {
        for (QChar c : cell) {
            const int code = symbolCode(c);
            if (code >= 0) {
                w.put(static_cast<std::uint8_t>(code));
                continue;
            }
            w.put(kEscape);
            const char16_t u = c.unicode();
            // After the escape code come four codes, from the high half of the UTF-16 unit to the
            // low. For example, 'A' (0x0041) gives 14, 0, 0, 4, 1.
            for (int shift = 12; shift >= 0; shift -= 4)
                w.put(static_cast<std::uint8_t>((u >> shift) & 0x0F));
        }
        w.put(kEndOfCell);
    }
    // Drops spare capacity, which rowBytes would otherwise count.
    packed.shrink_to_fit();
    rows_.push_back(std::move(packed));
    rowOpen_ = false;
    current_.clear();
}

QStringList MonitorTable::row(int index) const
{
    QStringList cells;
    cells.reserve(columns_.size());
    NibbleReader r(rows_.at(static_cast<std::size_t>(index)));
    QString cell;
    // Stops once every column has a cell, so no row returns more cells than there are columns.
    while (!r.atEnd() && cells.size() < columns_.size()) {
        const std::uint8_t code = r.get();
        if (code == kEndOfCell) {
            cells.append(cell);
            cell.clear();
        } else if (code == kEscape) {
            char16_t u = 0;
            // Stops at the end of the data, so a cut-off escape cannot read past it.
            for (int k = 0; k < 4 && !r.atEnd(); ++k)
                u = static_cast<char16_t>((u << 4) | r.get());
            cell.append(QChar(u));
        } else {
            cell.append(QLatin1Char(kSymbols[code]));
        }
    }
    while (cells.size() < columns_.size())
        cells.append(QString());
    return cells;
}

void MonitorTable::clearRows()
{
    // Swapping with an empty vector releases the capacity, which clear would keep.
    std::vector<std::string>().swap(rows_);
}

std::size_t MonitorTable::rowBytes() const
{
    // Counts the vector's slots plus the heap buffers of strings. A capacity of 15 or less counts
    // as held inside the string object itself.
    std::size_t bytes = rows_.capacity() * sizeof(std::string);
    for (const std::string& r : rows_)
        if (r.capacity() > 15)
            bytes += r.capacity() + 1;
    return bytes;
}

}  // namespace kelvix::monitor
