# Where `make install` puts orxterm, and its Debian package (`make deb`, through CPack).

include(GNUInstallDirs)

set(ORX_SHARE_SOURCE ${CMAKE_SOURCE_DIR}/share)
set(ORX_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)

# Directories are made 0755 whatever the umask of the one who installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The man pages and the changelog are installed gzip-compressed, as Debian wants them; -n leaves the
# name and time stamp out, so the same sources give the same package.
find_program(ORX_GZIP gzip REQUIRED)
set(ORX_COMPRESSED_FILES)
foreach(source man/orxterm.1 man/orxscr.1 man/orxrec.1 doc/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${ORX_COMPRESSED_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORX_SHARE_SOURCE}/${source} ${ORX_COMPRESSED_DIR}/${name}
    COMMAND ${ORX_GZIP} -9nf ${ORX_COMPRESSED_DIR}/${name}
    DEPENDS ${ORX_SHARE_SOURCE}/${source}
    COMMENT "Compressing share/${source}")
  list(APPEND ORX_COMPRESSED_FILES ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${ORX_COMPRESSED_FILES})

install(TARGETS orxterm orxscr orxrec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ORX_COMPRESSED_DIR}/orxterm.1.gz ${ORX_COMPRESSED_DIR}/orxscr.1.gz ${ORX_COMPRESSED_DIR}/orxrec.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORX_SHARE_SOURCE}/doc/copyright ${ORX_COMPRESSED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(tool orxterm orxscr orxrec)
  install(FILES ${ORX_SHARE_SOURCE}/completion/${tool}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
  install(FILES ${ORX_SHARE_SOURCE}/completion/_${tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endforeach()
# The kiosk's systemd units, installed and not enabled; systemd reads /usr/local/lib/systemd/system
# too, where `make install` puts them.
install(FILES ${ORX_SHARE_SOURCE}/systemd/orxterm-kiosk.service ${ORX_SHARE_SOURCE}/systemd/orxterm-kiosk-window.service
        DESTINATION lib/systemd/system)
install(FILES ${ORX_SHARE_SOURCE}/applications/orxterm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORX_SHARE_SOURCE}/icons/orxterm.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The demo's data, which `orxterm --init` copies into a new data folder: the title picture the build
# makes, its art source, the sample records and the demo's command.
file(GLOB ORX_DEMO_RECORDS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/demo/*.DAT ${CMAKE_SOURCE_DIR}/demo/*.HST ${CMAKE_SOURCE_DIR}/demo/*.INV)
install(FILES ${CMAKE_SOURCE_DIR}/demo/USR.SCR ${CMAKE_SOURCE_DIR}/demo/title.ans ${ORX_DEMO_RECORDS}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orxterm/demo)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/demo/TIVERN DESTINATION ${CMAKE_INSTALL_DATADIR}/orxterm/demo)

# `uninstall` removes what the last install wrote (install_manifest.txt), under $DESTDIR.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DORX_INSTALL_MANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing the installed files")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orxterm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "orxterm developers")
set(CPACK_PACKAGE_CONTACT "orxterm developers <orxterm@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "staged retro terminal of a fictional records agency")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "orxterm is a text-mode piece for films, escape rooms and demos. On an 80x25\n"
    "colour text screen it plays out a dial-up connection to the records terminal\n"
    "of ORVALIS, a fictional agency: a title picture, modem tones, a warning screen\n"
    "and an access code, then record forms read from small text files in the\n"
    "current folder. A hidden input mode fills in those files, a special-access\n"
    "lock can set off a staged intrusion alarm, and a command code runs one\n"
    "outside command.\n"
    "\n"
    "It runs in a terminal or in a window of its own, can record the run as an\n"
    "asciicast and start over after every end for a kiosk. orxterm --init makes a\n"
    "data folder with the demo's title picture and records; orxscr makes the\n"
    "title picture from a PNG or JPEG picture or from ANSI art; orxrec turns the\n"
    "subjects into a spreadsheet's CSV sheet and back.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "orxterm developers <orxterm@example.org>")
# Section misc, programs in /usr/bin as `make install` puts them in bin/: /usr/games is not on root's
# or sudo's PATH.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's default font comes from console-data.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-data)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
