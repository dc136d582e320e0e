#pragma once
// How the window looks beyond what the model lays out in pixels: the program's icon and
// pictures, and the fitting of texts to the font actually in use.

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kelvix::ui {

// The program's icon (window, help windows, desktop entry).
QIcon programIcon();

// A picture by name ("logo"), scaled to fit `size` keeping its proportions.
QPixmap picture(const QString& name, QSize size);

// The room a label's text needs on one line, and whether it has it: the text's advance in the
// label's font plus a small gap, so a caption never touches the control to its right.
int textRoom(const QWidget* label);
int textRoom(const QWidget* label, const QString& text);
bool textFits(const QWidget* label);
// A quick look that a label has room for `text` (true) without laying the text out; false
// when it may not, which only the measure of textRoom tells for sure. For the values that
// change every cycle.
bool fitsAtFirstSight(const QLabel* label, const QString& text);
// Whether a new value has room in its label (textRoom), for one label's values as they come:
// the first sight where it tells, else the exact measure, taken again only for a text that
// is not the last one measured with other digits.
class ValueFit {
public:
    bool fits(const QLabel* label, const QString& text);

private:
    bool measured_ = false;
    QString measuredShape_;  // the text last measured, its digits as zeros
    QFont measuredFont_;
    int measuredRoom_ = 0;
};
// A check box's text is not cut.
bool checkBoxFits(const QWidget* checkBox);
// A group box's caption fits on its frame.
bool titleFits(const QWidget* groupBox);

// Fits every label in the group boxes below `root` to the font in use: a label whose text
// does not fit first takes free room to its right; if there is none it wraps onto more lines,
// its row grows, and what stands below it in its group (and below the group in its page)
// moves down. Drop-down lists open at least as wide as their longest entry.
// It also fits the check boxes of the groups and the value labels of drop-down rows.
void fitCaptions(QWidget* root);

// A value label too narrow for the widest of `texts` takes free room to its right, and where
// there is not enough, a narrower face.
void fitValueLabel(QLabel* label, const QStringList& texts);
// A button whose text (one set while the program runs) is wider than the button is set in a
// narrower face, and if need be a smaller size; it takes its own font back when the text fits.
void fitButtonText(QPushButton* button);
// The value label of a drop-down row of the catalogue holds the drop-down's longest entry (again
// after its entries changed).
void fitValueToEntries(QComboBox* comboBox);

}  // namespace kelvix::ui
