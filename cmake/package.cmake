# `cpack -G DEB` in a host tree: a Debian package of what `cmake --install`
# puts in place (the builder, its manual page, the extractor template),
# installed under /usr. Build it from the release tree: `make package`.
set(CPACK_PACKAGE_NAME zsfx)
set(CPACK_PACKAGE_VENDOR "Zorbex")
set(CPACK_PACKAGE_CONTACT "zsfx maintainers <zsfx@zorbex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zorbex Self-Extractor: self-extracting Zip archives for Windows")
set(CPACK_PACKAGE_DESCRIPTION
  "zsfx-build turns a folder or a Zip archive into a self-extracting Windows program (the Zorbex Self-Extractor template, included), which asks where to unzip, extracts every entry and may start a setup command afterwards.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode, wine")
# Packaging builds nothing but what it installs (the Makefile builds zsfx-build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
