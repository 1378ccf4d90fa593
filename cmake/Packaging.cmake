# Installation layout and the Debian package.
#
# The window looks for "Samples" (and the optional cursor and skin files)
# beside its executable, through QCoreApplication::applicationDirPath(),
# which follows symbolic links, and, when there is none, in its installed
# data folder. So the real executable lives in a private application folder,
# bin/ holds a relative symbolic link to it, and the samples are data:
#
#   bin/cleftwise            -> ../lib/cleftwise/cleftwise
#   lib/cleftwise/cleftwise     the window
#   share/cleftwise/Samples/    the sample files
#   bin/cleftwise-cli           the command line (needs nothing beside it)
#
# Include this file before the subdirectories: they install into
# CLEFTWISE_INSTALL_APPDIR and CLEFTWISE_INSTALL_DATADIR.

include_guard(GLOBAL)
include(GNUInstallDirs)

set(CLEFTWISE_INSTALL_APPDIR "${CMAKE_INSTALL_LIBDIR}/cleftwise"
    CACHE STRING "Folder, relative to the prefix, of the window's executable and its sample files")
set(CLEFTWISE_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/cleftwise"
    CACHE STRING "Folder, relative to the prefix, of the sample files")
if(IS_ABSOLUTE "${CLEFTWISE_INSTALL_APPDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}"
   OR IS_ABSOLUTE "${CLEFTWISE_INSTALL_DATADIR}")
  message(FATAL_ERROR "CLEFTWISE_INSTALL_APPDIR, CLEFTWISE_INSTALL_DATADIR and CMAKE_INSTALL_BINDIR "
                      "must be relative to the install prefix, so that the installed tree can move")
endif()
# The data folder as the window finds it from its own folder.
file(RELATIVE_PATH CLEFTWISE_DATA_FROM_APP "/prefix/${CLEFTWISE_INSTALL_APPDIR}"
     "/prefix/${CLEFTWISE_INSTALL_DATADIR}")

# The link's target, relative to bin/; "/prefix" only anchors the two paths.
file(RELATIVE_PATH CLEFTWISE_LINK_TARGET "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${CLEFTWISE_INSTALL_APPDIR}/cleftwise")
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(REMOVE \"\${bindir}/cleftwise\")
  message(STATUS \"Installing: \${bindir}/cleftwise -> ${CLEFTWISE_LINK_TARGET}\")
  file(CREATE_LINK \"${CLEFTWISE_LINK_TARGET}\" \"\${bindir}/cleftwise\" SYMBOLIC)
")

# Desktop entry and icon.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cleftwise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cleftwise.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# What software centres show (AppStream).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.example.cleftwise.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages, compressed as Debian wants them when gzip is at hand.
set(CLEFTWISE_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/cleftwise-cli.1
                        ${PROJECT_SOURCE_DIR}/packaging/cleftwise.1)
find_program(CLEFTWISE_GZIP gzip)
if(CLEFTWISE_GZIP)
  set(compressed)
  foreach(page IN LISTS CLEFTWISE_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CLEFTWISE_GZIP} -9 -n -c ${page} > ${out}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${name}"
      VERBATIM)
    list(APPEND compressed ${out})
  endforeach()
  add_custom_target(cleftwise_man ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${CLEFTWISE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The licence and the changelog, where Debian looks for them.
set(CLEFTWISE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/cleftwise)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CLEFTWISE_DOCDIR})
if(CLEFTWISE_GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${CLEFTWISE_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(cleftwise_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CLEFTWISE_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION ${CLEFTWISE_DOCDIR})
endif()

# The Debian package: scripts/package.sh builds it with Debian's hardening
# flags and checks it with lintian; or cpack -G DEB in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cleftwise)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Cleftwise edits many text files in one batch: in every listed file, each\n"
    "stretch from a start marker to the next end marker is removed, or replaced\n"
    "by a text of your choice, and the result is written under the same name\n"
    "into a results folder. The package holds the window (cleftwise) and the\n"
    "command line (cleftwise-cli), which run the same removal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Cleftwise maintainers <maintainers@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/cleftwise/")
# Libraries come from dpkg-shlibdeps (package dpkg-dev) where it is
# installed, else from the list below, which is what it finds on Debian 12.
# The platform plugin that shows the window is loaded at run time, so no
# library link names it: qt6-qpa-plugins is always listed.
find_program(CLEFTWISE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CLEFTWISE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qt6-qpa-plugins, libc6 (>= 2.34), libgcc-s1 (>= 3.0), libqt6core6 (>= 6.4.0), "
      "libqt6gui6 (>= 6.1.2), libqt6widgets6 (>= 6.1.2), libstdc++6 (>= 9), libacl1 (>= 2.2.23)")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS})
endif()
# The window asks for Arial; Liberation Sans has the same metrics.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
include(CPack)
