# Files installed beside the programs, and the Debian package built from the installation:
#
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKELVIX_TESTS=OFF -DKELVIX_BENCH=OFF
#   cmake --build build-release && (cd build-release && cpack -G DEB)
#
# scripts/package.sh does exactly this. Only the programs are installed; test and benchmark
# programs have no install rules and stay out of the package.

set(KELVIX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# udev rule for the FTDI USB-serial bridges: serial ports for the dialout group, 1 ms latency
# timer. Debian bookworm's udev packages keep their rules in /lib/udev/rules.d.
set(KELVIX_UDEV_RULES_DIR "/lib/udev/rules.d" CACHE PATH "Where the udev rule is installed (absolute)")
install(FILES ${KELVIX_PACKAGING_DIR}/60-kelvix-ftdi.rules DESTINATION ${KELVIX_UDEV_RULES_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvix)
foreach(guide docs/USER_GUIDE.md docs/user-guide.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${guide})
    install(FILES ${PROJECT_SOURCE_DIR}/${guide} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvix)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME kelvix)
set(CPACK_PACKAGE_VENDOR "Kelvix project")
set(CPACK_PACKAGE_CONTACT "Kelvix maintainers <kelvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service program for dual-channel TEC controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvix shows the live values of both channels of a thermo-electric cooler controller, reads, edits and writes back the device configuration, runs firmware updates, lookup tables and PID auto tuning, and serves a TCP text protocol for test stands. The package also holds kelvix-sim, a simulated controller, and kelvixctl, a command-line companion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Absolute install destinations (the udev rule) are expected.
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)

set(CPACK_DEBIAN_PACKAGE_NAME kelvix)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/kelvix")
# The architecture and the shared-library dependencies come from dpkg (dpkg-dev).
find_program(KELVIX_DPKG dpkg)
if(KELVIX_DPKG)
  execute_process(COMMAND ${KELVIX_DPKG} --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KELVIX_PACKAGING_DIR}/debian/postinst ${KELVIX_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
include(CPack)
