# SPDX-License-Identifier: Apache-2.0
# Installation under the prefix and the Debian packages (scripts/package).
#
#   cmake --install <build dir> [--prefix DIR] [--component NAME]
#   cpack -G DEB (in the release build dir, whose prefix is /usr)
#
# One install component per Debian package:
#   library      librfid-standardprotocol1     the shared library, named after its SONAME
#   development  librfid-standardprotocol-dev  header, .so link and pkg-config file
#   korvan       korvan                        the window, korvan-cli, the virtual reader
#   gateway      korvan-gateway                the MQTT gateway
include(GNUInstallDirs)

set(KORVAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KORVAN_CONTROL_DIR ${KORVAN_PACKAGING_DIR}/deb)
set(korvan_compressed_docs)

# korvan_install_manual_pages(COMPONENT page...): packaging/man/PAGE.1, gzip -n (no time stamp: reproducible).
function(korvan_install_manual_pages component)
  foreach(page ${ARGN})
    set(source ${KORVAN_PACKAGING_DIR}/man/${page}.1)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${KORVAN_GZIP} -9n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    list(APPEND korvan_compressed_docs ${output})
  endforeach()
  set(korvan_compressed_docs ${korvan_compressed_docs} PARENT_SCOPE)
endfunction()

# Every package carries the licence and the changelog in its own /usr/share/doc directory.
function(korvan_install_package_docs component package)
  install(FILES ${KORVAN_CHANGELOG_GZ} ${KORVAN_PACKAGING_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

find_program(KORVAN_GZIP gzip REQUIRED)
set(KORVAN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KORVAN_CHANGELOG_GZ}
                   COMMAND ${KORVAN_GZIP} -9n -c ${KORVAN_PACKAGING_DIR}/changelog > ${KORVAN_CHANGELOG_GZ}
                   DEPENDS ${KORVAN_PACKAGING_DIR}/changelog VERBATIM)
list(APPEND korvan_compressed_docs ${KORVAN_CHANGELOG_GZ})

# The library and its development files.
install(TARGETS RFID_StandardProtocol LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                                              NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/reader/RFID_StandardProtocol.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
# The pkg-config file finds the prefix from its own place, so a staged or
# relocated install works as well as the one under /usr.
file(RELATIVE_PATH KORVAN_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KORVAN_PC_PREFIX_FROM_PCDIR "${KORVAN_PC_PREFIX_FROM_PCDIR}")
configure_file(${KORVAN_PACKAGING_DIR}/RFID_StandardProtocol.pc.in ${CMAKE_BINARY_DIR}/RFID_StandardProtocol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/RFID_StandardProtocol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
korvan_install_package_docs(library librfid-standardprotocol1)
korvan_install_package_docs(development librfid-standardprotocol-dev)

# The programs.
install(TARGETS korvan korvan-cli korvan-reader-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT korvan)
install(FILES ${KORVAN_PACKAGING_DIR}/korvan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT korvan)
install(FILES ${PROJECT_SOURCE_DIR}/res/images/128.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME korvan.png COMPONENT korvan)
korvan_install_manual_pages(korvan korvan korvan-cli korvan-reader-sim)
korvan_install_package_docs(korvan korvan)
set(KORVAN_PACKAGE_COMPONENTS library development korvan)
set(KORVAN_PACKAGED_TARGETS korvan korvan-cli korvan-reader-sim RFID_StandardProtocol)

# The gateway: a system service with its own user (made by the package's
# maintainer scripts) and its configuration in /etc as a conffile.
install(TARGETS korvan-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
install(FILES ${KORVAN_PACKAGING_DIR}/gateway.toml DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvan
        COMPONENT gateway)
install(FILES ${KORVAN_PACKAGING_DIR}/korvan-gateway.service DESTINATION lib/systemd/system COMPONENT gateway)
korvan_install_manual_pages(gateway korvan-gateway)
korvan_install_package_docs(gateway korvan-gateway)
list(APPEND KORVAN_PACKAGE_COMPONENTS gateway)
list(APPEND KORVAN_PACKAGED_TARGETS korvan-gateway)

add_custom_target(korvan_compressed_docs ALL DEPENDS ${korvan_compressed_docs})
# Everything the packages hold: scripts/package builds this before cpack, not all.
add_custom_target(korvan_packaged)
add_dependencies(korvan_packaged ${KORVAN_PACKAGED_TARGETS} korvan_compressed_docs)

# The Debian packages, one per component.
set(CPACK_PACKAGE_NAME korvan)
set(CPACK_PACKAGE_VENDOR "Korvan developers")
set(CPACK_PACKAGE_CONTACT "Korvan developers <korvan@example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${KORVAN_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvan.example.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies come from the libraries each binary links; a component's
# packages of this build are required at this very version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/reader)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=") # new library versions only add functions

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME librfid-standardprotocol1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The triggers file runs ldconfig; naming postinst and postrm here keeps CPack
# from writing its own scripts that call it directly (those files do not exist,
# so the package has no maintainer scripts).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${KORVAN_CONTROL_DIR}/librfid-standardprotocol1/triggers
                                               ${KORVAN_CONTROL_DIR}/librfid-standardprotocol1/postinst
                                               ${KORVAN_CONTROL_DIR}/librfid-standardprotocol1/postrm)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "UHF RFID reader protocol library of Korvan\n"
    "RFID_StandardProtocol drives a UHF RFID reader (EPC Gen2) over TCP or a\n"
    "serial line, in Korvan's own reader protocol or in LLRP, through a plain C\n"
    "interface usable from C, C++ and foreign-function callers such as Python's\n"
    "ctypes.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME librfid-standardprotocol-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "UHF RFID reader protocol library of Korvan (development files)\n"
    "The C header RFID_StandardProtocol.h, the link to the shared library and\n"
    "the pkg-config file RFID_StandardProtocol.pc, for building programs that\n"
    "drive a UHF RFID reader through RFID_StandardProtocol.")

set(CPACK_DEBIAN_KORVAN_PACKAGE_NAME korvan)
set(CPACK_DEBIAN_KORVAN_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_KORVAN_DEPENDS library)
set(CPACK_DEBIAN_KORVAN_PACKAGE_DEPENDS "qt6-qpa-plugins") # the window system plugin is loaded, not linked
set(CPACK_DEBIAN_KORVAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_KORVAN_DESCRIPTION
    "UHF RFID reader tool: desktop program, command line and virtual reader\n"
    "Korvan operates and configures a UHF RFID reader (EPC Gen2) over the network\n"
    "or a serial line, in its own reader protocol or in LLRP. The package holds\n"
    "the desktop program korvan, the command-line tool korvan-cli and the\n"
    "virtual reader korvan-reader-sim.")

set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME korvan-gateway)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
set(CPACK_COMPONENT_GATEWAY_DEPENDS library)
# The libraries the gateway links (Paho, cpp-httplib for the web console, ...) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_GATEWAY_PACKAGE_DEPENDS "adduser") # the postinst makes the service's user
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA
    ${KORVAN_CONTROL_DIR}/korvan-gateway/conffiles ${KORVAN_CONTROL_DIR}/korvan-gateway/postinst
    ${KORVAN_CONTROL_DIR}/korvan-gateway/prerm ${KORVAN_CONTROL_DIR}/korvan-gateway/postrm)
set(CPACK_DEBIAN_GATEWAY_DESCRIPTION
    "UHF RFID readers to an MQTT broker\n"
    "korvan-gateway runs as a system service: it reads tags from every\n"
    "configured UHF RFID reader (Korvan's own protocol over TCP or a serial\n"
    "line, or LLRP) and publishes tag events, reader status and health to an\n"
    "MQTT broker as JSON, taking commands from the broker.")

foreach(component ${KORVAN_PACKAGE_COMPONENTS})
  string(TOUPPER ${component} component)
  string(JOIN "" CPACK_DEBIAN_${component}_DESCRIPTION ${CPACK_DEBIAN_${component}_DESCRIPTION})
endforeach()
include(CPack)
