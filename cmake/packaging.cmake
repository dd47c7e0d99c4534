# Installation and packages. POSIX: the programs, the man pages, the example settings and the
# documentation, packaged by CPack as a Debian package (tolvane_<version>_<arch>.deb). Windows:
# a zip with tolvane.exe, tolvane-query.exe, tolvane-nodelist.exe, the demo child nodeview.exe, the
# example settings and a README, all text in the console's code page (CP437) with CR LF line ends.
set(TOLVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/packaging)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
include(GNUInstallDirs)

# The programs of the packages, one line each: the target and where it goes on POSIX (relative to
# the prefix). In the Windows zip every program sits at the top of the folder. A target that this
# build does not make is left out.
set(TOLVANE_PACKAGED_PROGRAMS "")
function(tolvane_package_program target posix_destination)
  if(NOT TARGET ${target})
    return()
  endif()
  if(WIN32)
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT windows_zip)
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${posix_destination})
  endif()
  set(TOLVANE_PACKAGED_PROGRAMS ${TOLVANE_PACKAGED_PROGRAMS} ${target} PARENT_SCOPE)
endfunction()
# The demo child is no command of its own: it lives off PATH, where the example settings name it.
set(TOLVANE_PRIVATE_DIR lib/tolvane)
tolvane_package_program(tolvane ${CMAKE_INSTALL_BINDIR})
tolvane_package_program(tolvane-query ${CMAKE_INSTALL_BINDIR})
tolvane_package_program(tolvane-nodelist ${CMAKE_INSTALL_BINDIR})
tolvane_package_program(nodeview ${TOLVANE_PRIVATE_DIR})

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "Tolvane maintainers <maintainers@tolvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description: lines under 80 columns, as Debian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane starts a full-screen console program that shows network node\n"
    "addresses in its header, reads the two addresses from the shared screen,\n"
    "looks each up in the place table of an INI settings file (with wildcard\n"
    "fallback) and draws the place names as one colored status line on row 5.\n"
    "tolvane-query explains, without running a child, how an address is found\n"
    "and what the settings are. tolvane-nodelist makes the place table of a\n"
    "network's nodelists and applies the weekly nodediff. A demo child,\n"
    "nodeview, comes with the examples.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The zip holds one component: the programs and the converted texts, at its top.
  configure_file(${TOLVANE_PACKAGING_DIR}/install_windows_texts.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/install_windows_texts.cmake @ONLY)
  install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/install_windows_texts.cmake COMPONENT windows_zip)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows_zip)
  set(CPACK_PACKAGE_FILE_NAME tolvane-${PROJECT_VERSION}-windows-x64)
  set(CPACK_ARCHIVE_WINDOWS_ZIP_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(TOLVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
  # The examples are data that tolvane runs with, kept out of the doc directory that minimal
  # systems leave out.
  set(TOLVANE_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/tolvane/examples)

  # Man pages, compressed as Debian installs them.
  find_program(TOLVANE_GZIP gzip REQUIRED)
  set(man_pages "")
  foreach(page tolvane.1 tolvane-query.1 tolvane-nodelist.1)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page})
    if(EXISTS ${source})
      add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                         COMMAND ${TOLVANE_GZIP} -9n -c ${source} > ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
                         DEPENDS ${source} VERBATIM)
      list(APPEND man_pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/decisions.md
          DESTINATION ${TOLVANE_DOC_DIR})

  # Debian's two files in the doc directory: the machine-readable copyright (from LICENSE) and the
  # changelog (from CHANGELOG.md, in Debian's format).
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" license_body "${license_text}")
  string(REGEX REPLACE "\n+$" "" license_body "${license_body}")
  string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
  string(REPLACE "\n" "\n " license_body " ${license_body}")
  configure_file(${TOLVANE_PACKAGING_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${TOLVANE_DOC_DIR})
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
                     COMMAND ${Python3_EXECUTABLE} ${TOLVANE_PACKAGING_DIR}/debian_changelog.py
                             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${changelog} tolvane
                             ${PROJECT_VERSION} ${CPACK_PACKAGE_CONTACT}
                     DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                             ${TOLVANE_PACKAGING_DIR}/debian_changelog.py VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${TOLVANE_DOC_DIR})
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/images)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${TOLVANE_DOC_DIR}
            FILES_MATCHING PATTERN "*.png")
  endif()
  configure_file(${TOLVANE_PACKAGING_DIR}/install_examples.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/install_examples.cmake @ONLY)
  install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/install_examples.cmake)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Depends comes from the programs as built: see packaging/debian_depends.cmake.
  set(CPACK_PROJECT_CONFIG_FILE ${TOLVANE_PACKAGING_DIR}/debian_depends.cmake)
  set(CPACK_TOLVANE_READELF ${CMAKE_READELF})
  set(CPACK_TOLVANE_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
  set(CPACK_TOLVANE_PROGRAMS "")
  foreach(program IN LISTS TOLVANE_PACKAGED_PROGRAMS)
    list(APPEND CPACK_TOLVANE_PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program})
  endforeach()
endif()

include(CPack)
