# Installing and packaging: the program, its manual page and bash
# completion, and the README with Debian's copyright and changelog; `cpack
# -G DEB` in the build folder makes boot-deck_VERSION_ARCH.deb of them
# (scripts/package builds and checks it).
include(GNUInstallDirs)

set(BOOTDECK_MAINTAINER "BOOT-DECK developers <devel@boot-deck.example.org>")
set(bootdeck_docdir ${CMAKE_INSTALL_DATADIR}/doc/boot-deck)

# Compressed as Debian keeps manual pages, changelogs and documents (-n: no
# name or time inside, so the same source makes the same bytes).
function(bootdeck_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
bootdeck_gzip(${CMAKE_SOURCE_DIR}/doc/boot-deck.1 ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz)
bootdeck_gzip(${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
bootdeck_gzip(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/packaging/README.md.gz)
add_custom_target(bootdeck_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          ${CMAKE_BINARY_DIR}/packaging/README.md.gz)

install(TARGETS boot-deck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/boot-deck
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.md.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${bootdeck_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME boot-deck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BOOTDECK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # the ncursesw and C libraries, from dpkg-shlibdeps
# mtools reaches disk images; fsck.fat (dosfstools) checks one before a write.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mtools, dosfstools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox | qemu-system-x86")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keep and install boot configurations of a DOS drive
boot-deck keeps up to 50 alternative boot configurations of a DOS PC, each
a batch file and a driver file that replace the root AUTOEXEC.BAT and
CONFIG.SYS, with a title. A full-screen text program in the terminal adds,
edits and selects them; a command line lists, shows, adds and installs
them from scripts and emulator launchers. Drive C: is a host folder or a
FAT disk image, reached through mtools.")
include(CPack)
