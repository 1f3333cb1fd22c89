# What a release takes from a build; scripts/release puts it together in
# build/release/.
if(WIN32)
  # The editor's users' archive, brissel-VERSION-win32.zip: the shipped
  # tarvek.auf, a read-me and the SHA-256 sums of both; the symbol file is
  # kept beside it, not in it. Made by steps of our own
  # (cmake/plugin_archive.cmake) with Info-ZIP's zip -X, not CPack's ZIP
  # generator: that one writes the owner's user and group ids of each file
  # into its entry, so the archives of two builders would differ.
  set(release_dir ${CMAKE_BINARY_DIR}/release)
  set(archive ${release_dir}/brissel-${PROJECT_VERSION}-win32.zip)
  configure_file(${PROJECT_SOURCE_DIR}/docs/readme-win32.txt.in
    ${release_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  # Made afresh every time: its time stamps come from the environment.
  add_custom_target(plugin_archive
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DPLUGIN=$<TARGET_FILE:tarvek>
      -DREADME=${release_dir}/README.txt -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/plugin_archive.cmake
    BYPRODUCTS ${archive} ${release_dir}/tarvek.auf.debug
    VERBATIM)
  add_dependencies(plugin_archive tarvek)
else()
  # The manual page, brissel(1), from docs/brissel.md: the one text of the
  # tool's manual, in the form man reads, compressed as Debian keeps them.
  find_program(PANDOC_EXECUTABLE pandoc REQUIRED)
  set(manpage ${CMAKE_BINARY_DIR}/brissel.1)
  add_custom_command(OUTPUT ${manpage}.gz
    COMMAND ${PANDOC_EXECUTABLE} --standalone --from gfm --to man
      --lua-filter ${PROJECT_SOURCE_DIR}/docs/manpage.lua
      --metadata title=BRISSEL --metadata section=1
      --metadata "footer=brissel ${PROJECT_VERSION}" --metadata "header=User Commands"
      --metadata "plugin-file=${CMAKE_INSTALL_FULL_LIBDIR}/brissel/tarvek.so"
      --output ${manpage} ${PROJECT_SOURCE_DIR}/docs/brissel.md
    COMMAND gzip --best --no-name --force ${manpage}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/brissel.md ${PROJECT_SOURCE_DIR}/docs/manpage.lua
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${manpage}.gz)

  # The package's documents: its copyright file and its changelog, in
  # the form Debian keeps them, with the maintainer's address. The
  # changelog's latest entry is the package's version.
  set(BRISSEL_MAINTAINER "Orvatz <brissel@orvatz.org>")
  set(BRISSEL_PACKAGE_RELEASE 1)
  set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
  configure_file(${PROJECT_SOURCE_DIR}/docs/debian/copyright.in ${doc_dir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/docs/debian/changelog.in ${doc_dir}/changelog @ONLY)
  file(STRINGS ${doc_dir}/changelog latest LIMIT_COUNT 1)
  string(REGEX MATCH "^brissel \\(([^)]*)\\)" entry "${latest}")
  if(NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION}-${BRISSEL_PACKAGE_RELEASE}")
    message(FATAL_ERROR "docs/debian/changelog.in starts with '${latest}': its latest "
      "entry must be ${PROJECT_VERSION}-${BRISSEL_PACKAGE_RELEASE}, the package's version")
  endif()
  add_custom_command(OUTPUT ${doc_dir}/changelog.Debian.gz
    COMMAND gzip --best --no-name --keep --force ${doc_dir}/changelog
    COMMAND ${CMAKE_COMMAND} -E rename ${doc_dir}/changelog.gz ${doc_dir}/changelog.Debian.gz
    DEPENDS ${doc_dir}/changelog
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${doc_dir}/changelog.Debian.gz)

  # cmake --install: the tool, the plug-in it loads, the manual page, the
  # package's documents. Every folder and file gets the modes a system's
  # own have, whatever the umask of whoever builds or installs.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(TARGETS brissel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS tarvek LIBRARY DESTINATION ${BRISSEL_PLUGIN_INSTALL_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${manpage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME brissel)

  # The Debian package of the same files, brissel_VERSION-RELEASE_ARCH.deb,
  # its library dependencies found by dpkg-shlibdeps.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME brissel)
  set(CPACK_PACKAGE_VENDOR Orvatz)
  set(CPACK_PACKAGE_CONTACT "${BRISSEL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRISSEL_PACKAGE_RELEASE})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "runs YUV4MPEG2 video through the Brissel video filter plug-in")
  # Continuation lines of the description start at the left edge: CPack
  # indents them as the control file wants.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "brissel loads the Linux build of the Brissel filter plug-in as a video
editor does and runs YUV4MPEG2 video through it frame by frame: the filter
flips frames upside down, adds black bands around the picture or paints
its edges black. brissel --demo runs a built-in demo clip.")
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Every recipe in the manual decodes and encodes with ffmpeg; man
  # brissel needs man-db, which a minimal Debian system lacks.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS man-db)
  # The folders CPack makes itself, above the installed files, take the
  # same modes.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
