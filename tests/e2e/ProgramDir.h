#pragma once
// Where the build put the programs (kelvix, kelvix-sim, kelvixctl) that the process tests start.

#include <QString>

inline const QString kBinDir = QStringLiteral(KELVIX_BIN_DIR);
