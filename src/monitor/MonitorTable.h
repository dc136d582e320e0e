#pragma once
// The monitor data logger's table: named text columns in the order they were created and
// one row per logged sample. A row is stored packed in one byte string (numeric texts take
// half a byte per character), not as a list of strings, so that a day of rows at one per
// second (86,400 rows of 107 cells) stays small.

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

namespace kelvix::monitor {

class MonitorTable {
public:
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const QStringList& columns() const { return columns_; }
    // The column's index, or -1.
    int column(const QString& name) const;
    // Adds a column at the end (rows logged before it read empty there); returns its index.
    int addColumn(const QString& name);

    // The row being filled: starts empty; cells are set by column index; appended by commitRow.
    void beginRow();
    bool rowOpen() const { return rowOpen_; }
    void setCell(int column, const QString& text);
    void commitRow();

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The cells of a logged row, one per column (empty where the row has none).
    QStringList row(int index) const;
    // Removes all rows and releases their memory; the columns stay.
    void clearRows();

    // Bytes held by the logged rows (their packed strings), for the memory budget.
    std::size_t rowBytes() const;

private:
    QStringList columns_;
    std::unordered_map<QString, int> byName_;
    std::vector<QString> current_;
    bool rowOpen_ = false;
    std::vector<std::string> rows_;
};

}  // namespace kelvix::monitor
