# Precompiled headers. Almost every source includes the same standard and Qt headers, and every
# test source GoogleTest on top; parsing them once per build instead of once per source is most of
# what a clean build saves. A few targets own a header set; the others reuse the owner's compiled
# header (all of them are compiled with the same flags, and no macro a target defines for itself
# is read by these headers; CMake compiles with -Winvalid-pch, which says so should one ever be
# refused).
# Configure with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without them.

set(KELVIX_PCH_CORE
    <algorithm> <array> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory>
    <optional> <span> <string> <string_view> <unordered_map> <utility> <vector>
    <QByteArray> <QDateTime> <QFile> <QFileInfo> <QLocale> <QObject> <QString> <QStringList>
    <QTimer>)

set(KELVIX_PCH_TESTS
    ${KELVIX_PCH_CORE}
    <gtest/gtest.h> <QCoreApplication> <QDir> <QElapsedTimer> <QProcess> <QRegularExpression>
    <QTemporaryDir>)

# The fuzzers are built with clang and flags of their own (scripts/fuzz.sh); they go without.
if(KELVIX_FUZZ)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# Compiles target with the compiled header set of owner.
function(kelvix_reuse_pch target owner)
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
