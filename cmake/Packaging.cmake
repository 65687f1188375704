# `cpack -G DEB` in a build folder makes the Debian package of Partwright:
# both programs, the desktop entry, the icon and the manual page, with the
# shared libraries it needs declared by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME partwright)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file splitter and joiner")
set(CPACK_PACKAGE_DESCRIPTION [=[
Partwright cuts one file into numbered segment files of a chosen size, so
that a large file fits on removable media or into mail attachments, and
writes a small main file that describes the set. It joins such a set back
into the file it came from, byte for byte. It has one small window,
partwright, and a command-line tool, partwright-cli.]=])
set(CPACK_PACKAGE_HOMEPAGE_URL "${PARTWRIGHT_WEBSITE}")
set(CPACK_PACKAGE_CONTACT "Partwright maintainers <partwright@quorvel.example>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME partwright)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GIF and JPEG readers of the window's pictures are plugins of
# libqt6gui6, which the linked libraries already bring; the window's font
# is one that no linker sees.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
