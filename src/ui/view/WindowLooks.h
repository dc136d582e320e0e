#pragma once
// How the window looks beyond what the model lays out in pixels: the program's icon and
// pictures, and the fitting of texts to the font actually in use.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace kelvix::ui {

// The program's icon (window, help windows, desktop entry).
QIcon programIcon();

// A picture by name ("logo"), scaled to fit `size` keeping its proportions.
QPixmap picture(const QString& name, QSize size);

// The room a label's text needs on one line, and whether it has it: the text's advance in the
// label's font plus a small gap, so a caption never touches the control to its right.
int textRoom(const QWidget* label);
bool textFits(const QWidget* label);
// A group box's caption fits on its frame.
bool titleFits(const QWidget* groupBox);

// Fits every label in the group boxes below `root` to the font in use: a label whose text
// does not fit first takes free room to its right; if there is none it wraps onto more lines,
// its row grows, and what stands below it in its group (and below the group in its page)
// moves down. Drop-down lists open at least as wide as their longest entry.
void fitCaptions(QWidget* root);

}  // namespace kelvix::ui
