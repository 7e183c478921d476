# Installing: the program, its manual page and bash completion, and the
# README with Debian's copyright and changelog.
include(GNUInstallDirs)

set(BOOTDECK_MAINTAINER "BOOT-DECK maintainers <maintainers@users.noreply.c-seed-605f2cc4.example>")
set(bootdeck_docdir ${CMAKE_INSTALL_DATADIR}/doc/boot-deck)

# Compressed as Debian keeps manual pages and changelogs (-n: no name or
# time inside, so the same source makes the same bytes).
function(bootdeck_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
bootdeck_gzip(${CMAKE_SOURCE_DIR}/doc/boot-deck.1 ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz)
bootdeck_gzip(${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(bootdeck_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS boot-deck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/boot-deck.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/boot-deck
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${bootdeck_docdir})
