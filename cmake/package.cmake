# What `make install` puts where, and the Debian package `make package`
# builds from the same rules with CPack: the program, its man page, the
# editor files under share/rill, the manual and the examples under
# share/doc/rill.
include(GNUInstallDirs)

install(TARGETS rill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/rill.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/editors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/rill
        PATTERN node_modules EXCLUDE PATTERN syntaxes EXCLUDE PATTERN "*.vsix" EXCLUDE
        PATTERN package-lock.json EXCLUDE PATTERN .gitignore EXCLUDE)
# The README, docs/ and examples/ keep their places relative to each other,
# so that the links between them hold.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rill)
install(FILES ${CMAKE_SOURCE_DIR}/docs/tutorial.md ${CMAKE_SOURCE_DIR}/docs/reference.md
              ${CMAKE_SOURCE_DIR}/docs/checks.md ${CMAKE_SOURCE_DIR}/docs/porting.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rill/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rill/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "rill developers <rill@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "scripting language of one statement a line, with a calculator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "rill runs scripts of keyword statements, assignments, labels, loops,
subroutines and about fifty built-in functions over Shift-JIS byte strings;
with no script it is an interactive calculator. The package holds the
program, its man page, a tutorial and a reference, examples, and syntax
files for Vim and TextMate-based editors.")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A fully static program depends on no package. One linked with the shared
# C library gets its dependency from dpkg-shlibdeps (dpkg-dev) where that
# is installed.
if(NOT RILL_LINK_STATIC)
  find_program(RILL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(RILL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
endif()
include(CPack)
