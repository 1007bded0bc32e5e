# Installation under the prefix and the Debian package (scripts/package).
#
#   cmake --install <build dir> [--prefix DIR]
#   cpack -G DEB (in the build dir; configured with CMAKE_INSTALL_PREFIX=/usr)
include(GNUInstallDirs)

set(KORVAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS korvan korvan-cli korvan-reader-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RFID_StandardProtocol LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/reader/RFID_StandardProtocol.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The pkg-config file finds the prefix from its own place, so a staged or
# relocated install works as well as the one under /usr.
file(RELATIVE_PATH KORVAN_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KORVAN_PC_PREFIX_FROM_PCDIR "${KORVAN_PC_PREFIX_FROM_PCDIR}")
configure_file(${KORVAN_PACKAGING_DIR}/RFID_StandardProtocol.pc.in ${CMAKE_BINARY_DIR}/RFID_StandardProtocol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/RFID_StandardProtocol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${KORVAN_PACKAGING_DIR}/korvan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/images/128.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME korvan.png)

# Manual pages and the changelog go in compressed (gzip -n: no time stamp, so the package is reproducible).
find_program(KORVAN_GZIP gzip REQUIRED)
set(compressed)
foreach(page korvan korvan-cli korvan-reader-sim)
  set(source ${KORVAN_PACKAGING_DIR}/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${KORVAN_GZIP} -9n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog} COMMAND ${KORVAN_GZIP} -9n -c ${KORVAN_PACKAGING_DIR}/changelog > ${changelog}
                   DEPENDS ${KORVAN_PACKAGING_DIR}/changelog VERBATIM)
add_custom_target(korvan_compressed_docs ALL DEPENDS ${compressed} ${changelog})
install(FILES ${changelog} ${KORVAN_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvan)

set(CPACK_PACKAGE_NAME korvan)
set(CPACK_PACKAGE_VENDOR "Korvan developers")
set(CPACK_PACKAGE_CONTACT "Korvan developers <korvan@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UHF RFID reader tool: desktop program, command line and reader library")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvan operates and configures a UHF RFID reader (EPC Gen2) over the network\n"
    "or a serial line. The package holds the desktop program korvan, the\n"
    "command-line tool korvan-cli, the virtual reader korvan-reader-sim, and\n"
    "the reader protocol library RFID_StandardProtocol with its C header and\n"
    "pkg-config file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvan.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # dependencies from the libraries the binaries link
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/reader)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins") # the window system plugin is loaded, not linked
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KORVAN_PACKAGING_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
