# Installing and packaging: `cmake --install <build>` puts the two programs in
# bin/, their manual pages in share/man/man1/ and the README with the sample
# screen files in share/doc/zevotron/; `cpack -G DEB` in the build directory
# makes a Debian package of the same tree.
include(GNUInstallDirs)

install(TARGETS zevo brisvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# zevo is installed stripped (the build keeps its debugging information);
# brisvane is stripped when it is linked and installed byte for byte, since
# the tests play cards made of that very file.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zevo\"
  RESULT_VARIABLE zv_strip_result)
  if(NOT zv_strip_result EQUAL 0)
    message(FATAL_ERROR \"strip failed on zevo\")
  endif()")

# Manual pages are installed compressed, as Debian expects; gzip -n leaves out
# the time stamp so that the same page always gives the same file.
set(zv_man_pages)
foreach(page zevo.1 brisvane.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/man/${page} ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND zv_man_pages ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zv_man_pages})
install(FILES ${zv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The pages format without a warning (skipped where groff is not installed).
if(ZV_TESTS)
  foreach(page zevo.1 brisvane.1)
    add_test(NAME man_page_${page}
      COMMAND sh -c "command -v groff >/dev/null || exit 77; \
                     out=$(LC_ALL=C groff -man -ww -z \"$0\" 2>&1) && [ -z \"$out\" ] || \
                     { echo \"$out\"; exit 1; }" ${CMAKE_SOURCE_DIR}/man/${page})
    set_tests_properties(man_page_${page} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endif()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package's maintainer: whoever builds a package to hand on names
# themselves (-DZV_PACKAGE_MAINTAINER="Name <address>").
set(ZV_PACKAGE_MAINTAINER "The Zevotron developers <zevotron@example.org>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
# The copyright notice and the changelog, as Debian expects them beside the
# README (the changelog compressed without a time stamp, as the manual pages).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/packaging/changelog
          ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# brisvane links zlib in on purpose; the override says why (lintian reads it).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zevotron)
# File managers show screen files as pictures: zevo's thumbnailer entry and
# the files' MIME types (shared-mime-info rebuilds its database from them).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zevo.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zevotron-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zevotron.xml)
file(GLOB zv_samples ${CMAKE_SOURCE_DIR}/samples/*.ans ${CMAKE_SOURCE_DIR}/samples/*.avt)
install(FILES ${zv_samples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/samples)

set(CPACK_PACKAGE_NAME zevotron)
set(CPACK_PACKAGE_VENDOR "The Zevotron developers")
set(CPACK_PACKAGE_CONTACT "${ZV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slide show and card player for ANSI and AVATAR screen files")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION "zevo shows BBS screen files (ANSI art, AVATAR animations,
ANSI music) on an emulated 80 x 25 PC text screen in the terminal; brisvane
plays cards: screen files that play themselves.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The run-time dependencies are read from the programs (dpkg-shlibdeps: the C
# library for both, libpng and zlib for zevo); sound
# is optional: without SDL2 both programs play silently. The window (--window)
# needs SDL2 too, and it and --png draw with the VGA font of fonts-pc by default
# (through FreeType, loaded at run time), else with console-data's font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libfreetype6, fonts-pc, console-data")
include(CPack)
