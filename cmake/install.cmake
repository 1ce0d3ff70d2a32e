# Where `cmake --install` puts the program, and the Debian package made from the same layout.
#
#   PREFIX/bin/veltrane                   the program
#   PREFIX/libexec/veltrane/              the companion programs (installed by siblings/)
#   PREFIX/share/man/man1/veltrane.1      the manual page
#   PREFIX/share/doc/veltrane/            the README with its pictures, and the licences
#
# The program finds its companions from its own executable, so the layout is the same under
# any prefix.
include(GNUInstallDirs)

install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/veltrane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README links its pictures as docs/NAME.svg: they keep that place beside it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/menu.svg ${PROJECT_SOURCE_DIR}/docs/question.svg
              ${PROJECT_SOURCE_DIR}/docs/results.svg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The program is MIT; the map program carries an outline derived from LGPL-3+ data.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/copyright
              ${PROJECT_SOURCE_DIR}/LICENSES/LGPL-3.0.txt ${PROJECT_SOURCE_DIR}/LICENSES/GPL-3.0.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/siblings/map/SOURCE.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME MAP-DATA.md)

# cpack -G DEB: a package that installs the same layout under /usr. The runtime dependencies
# (the C and C++ libraries, ncursesw) are read off the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "The Veltrane developers")
set(CPACK_PACKAGE_CONTACT "The Veltrane developers <veltrane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "points assessor for emigrating to New Zealand (1995 rules)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
