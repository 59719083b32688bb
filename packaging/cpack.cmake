# cpack -G DEB: one Debian package with the window, qilvo-cli, the library,
# its headers and the desktop files, installed under /usr.
set(CPACK_PACKAGE_NAME qilvo)
set(CPACK_PACKAGE_VENDOR "Qilvo")
set(CPACK_PACKAGE_CONTACT "Qilvo maintainers <qilvo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extractive summaries of Chinese and English news articles")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Qilvo picks the most telling sentences of a Chinese (GBK) or English news
article, as many as fit in the chosen length, and shows them in article
order with a keyword line and a status line. It is statistical and rule
based: no dictionary, no model, no network.
.
The package holds the window (qilvo, in the desktop's menu), the
command-line tool qilvo-cli, and the C++ library libqilvo with its header,
CMake package and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs and the library without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qilvo.example.org")
# The libraries the programs link, as dpkg-shlibdeps finds them; libqilvo
# itself comes with the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/api)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QILVO_BUILD_APP)
  # What the window needs beyond the libraries it links: Qt's platform
  # plugins (the X11 one among them), Chinese and Latin faces for 宋体 and
  # Arial, and Qt's Chinese translations for its menus and dialogs.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qt6-qpa-plugins, fonts-noto-cjk, fonts-noto-core, fonts-liberation, qt6-translations-l10n")
endif()
include(CPack)
