# Install layout (cmake --install) and the Debian package (cpack -G DEB, scripts/package.sh).
#
# The manual page and the completion scripts are made at build time by kwa-gen-docs from the
# same flag table as --help, so what is installed names exactly the flags the binary takes.

include(GNUInstallDirs)

add_executable(kwa-gen-docs ${CMAKE_SOURCE_DIR}/packaging/gen_docs.cpp)
target_link_libraries(kwa-gen-docs PRIVATE kwa)

# The page's date: the configure day, or SOURCE_DATE_EPOCH's when set (reproducible builds).
string(TIMESTAMP KWA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KWA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(KWA_DOCS_DIR ${CMAKE_BINARY_DIR}/docs-generated)
set(KWA_MANPAGE ${KWA_DOCS_DIR}/korvane-web-audit.1)
set(KWA_DOCS_OUTPUTS
    ${KWA_MANPAGE} ${KWA_DOCS_DIR}/korvane-web-audit.bash ${KWA_DOCS_DIR}/_korvane-web-audit
    ${KWA_DOCS_DIR}/korvane-web-audit.fish)
# Debian installs manual pages and changelogs compressed with gzip -9n (no name, no time stamp).
add_custom_command(
  OUTPUT ${KWA_DOCS_OUTPUTS} ${KWA_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KWA_DOCS_DIR}
  COMMAND kwa-gen-docs ${KWA_DOCS_DIR} ${KWA_RELEASE_DATE}
  COMMAND gzip -9nkf ${KWA_MANPAGE}
  DEPENDS kwa-gen-docs
  VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${KWA_DOCS_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${KWA_DOCS_DIR}/changelog.gz
  COMMAND gzip -9nkf ${KWA_DOCS_DIR}/changelog
  DEPENDS ${KWA_DOCS_DIR}/changelog
  VERBATIM)
add_custom_target(kwa-docs ALL DEPENDS ${KWA_DOCS_OUTPUTS} ${KWA_MANPAGE}.gz
                                       ${KWA_DOCS_DIR}/changelog.gz)

install(TARGETS korvane-web-audit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KWA_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KWA_DOCS_DIR}/korvane-web-audit.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME korvane-web-audit)
install(FILES ${KWA_DOCS_DIR}/_korvane-web-audit
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${KWA_DOCS_DIR}/korvane-web-audit.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KWA_DOCS_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane-web-audit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvane Web Audit developers <korvane-web-audit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audits websites with Lighthouse, axe, pa11y and sitespeed.io")
# The extended description as plain lines (an empty one between paragraphs, a line indented
# further is shown as written); CPack puts the summary above it and indents it for the control file.
file(READ ${CMAKE_SOURCE_DIR}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# A trailing newline would end the control file's paragraph: the fields after it are lost.
string(REGEX REPLACE "\n+$" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages come from dpkg-shlibdeps; the tools the program starts are
# listed by hand. Node.js: Debian's nodejs and npm, or a nodejs package that provides npm.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium, poppler-utils, wget, nodejs, npm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium-driver, fonts-noto-color-emoji, docker.io")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pdftk, ghostscript")
include(CPack)
