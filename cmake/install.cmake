# Where `cmake --install` puts the program, and the Debian package made from the same layout.
#
#   PREFIX/bin/veltrane                   the program
#   PREFIX/libexec/veltrane/              the companion programs (installed by companions/)
#   PREFIX/share/man/man1/veltrane.1.gz   the manual page
#   PREFIX/share/doc/veltrane/            the README with its pictures, the copyright file, the
#                                         source of the map data, and the licences' texts
#
# The program finds its companions from its own executable, so the layout is the same under
# any prefix. The package leaves out the licences' texts, which a Debian system keeps in
# /usr/share/common-licenses, and adds its changelog and the notes for lintian.
include(GNUInstallDirs)

install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian wants it and as man reads it anywhere: -n leaves the
# name and time out, so that the same page gives the same bytes.
find_program(VELTRANE_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
function(add_gzipped target source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${VELTRANE_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
add_gzipped(veltrane_manual_page ${PROJECT_SOURCE_DIR}/docs/veltrane.1
            ${PROJECT_BINARY_DIR}/docs/veltrane.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/docs/veltrane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README links its pictures as docs/NAME: they keep that place beside it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/menu.svg ${PROJECT_SOURCE_DIR}/docs/question.svg
              ${PROJECT_SOURCE_DIR}/docs/results.svg ${PROJECT_SOURCE_DIR}/docs/phone.png
              ${PROJECT_SOURCE_DIR}/docs/map.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The program is MIT (Expat); the map program carries an outline derived from LGPL-3+ data.
# The copyright file holds the whole story.
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/companions/map/SOURCE.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME MAP-DATA.md)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSES/LGPL-3.0.txt
              ${PROJECT_SOURCE_DIR}/LICENSES/GPL-3.0.txt ${PROJECT_SOURCE_DIR}/LICENSES/OFL-1.1.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licences)

# The compiler's name and version in every program, which Debian's packages leave out. The
# programs are installed by now (the companions' rules come first).
set(installed_programs bin/$<TARGET_FILE_NAME:veltrane>)
get_directory_property(companion_targets DIRECTORY ${PROJECT_SOURCE_DIR}/companions
                       BUILDSYSTEM_TARGETS)
foreach(target ${companion_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL EXECUTABLE)
    list(APPEND installed_programs libexec/veltrane/$<TARGET_FILE_NAME:${target}>)
  endif()
endforeach()
install(CODE "
  foreach(program ${installed_programs})
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

# Only in the package: its changelog and lintian's overrides for the texts' own spellings.
add_gzipped(veltrane_debian_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
            ${PROJECT_BINARY_DIR}/docs/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/docs/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME veltrane
        COMPONENT debian EXCLUDE_FROM_ALL)

# cpack -G DEB: a package that installs the same layout under /usr. The runtime dependencies
# (the C and C++ libraries, the terminfo library of ncurses) are read off the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "The Veltrane developers")
set(CPACK_PACKAGE_CONTACT "The Veltrane developers <veltrane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "points assessor for emigrating to New Zealand (1995 rules)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first packaging of this version: 3.0-1, as the top entry of cmake/debian/changelog says.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Everything but the licences' texts, and the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Veltrane developers <veltrane@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veltrane asks the questions of the New Zealand immigrant points-score
leaflet of January 1995 for the general (skilled) category: qualifications,
work experience, age and settlement factors. It shows the points of each
factor, the total out of 40 and a verdict against the pass mark of 29, and
prints a one-page report. Its menu also starts an immigration information
text, three FAQs and a map of New Zealand.

It runs in any terminal of at least 80 columns by 25 rows, in colour where
the terminal has colours. The rules are those of 1995: a piece of history,
not immigration advice.")
include(CPack)
