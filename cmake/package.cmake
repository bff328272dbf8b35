# The Debian package, made from the build folder by `cpack -G DEB`: everything `cmake
# --install` puts under /usr, with Depends computed from the two programs (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "KELVANE")
set(CPACK_PACKAGE_CONTACT "${KELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "find empty folders, empty files and lone files and move them to the trash")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVANE_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kelvane_VERSION-REVISION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary before it and indents it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KELVANE is a desktop clean-up utility with a Japanese user interface. You
name a folder; a search lists every delete candidate below it with its
reason: an empty directory, a zero-size file, a lone file (the only thing
left in its folder) or an entry forced by a rule. NODEL rules name paths
that must stay, XDEL rules paths that are always listed. You review the
ticked list, and the deletion moves the ticked items to the desktop's
trash, from where they can be restored.

kelvane-scan runs the same search without the window, for scripts.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not show: the Japanese font the window's texts are laid out for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
