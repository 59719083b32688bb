# cpack -G DEB: one Debian package per component (see CMakeLists.txt here),
# split as Debian splits a library and its programs, all under /usr:
#   libqilvo1_1.2.0_amd64.deb     Section libs     the shared library
#   libqilvo-dev_1.2.0_amd64.deb  Section libdevel depends on libqilvo1 (= 1.2.0)
#   qilvo_1.2.0_amd64.deb         Section text     the window and qilvo-cli
#   qilvo-server_1.2.0_amd64.deb  Section net      when the build has qilvo-server
# Each package's Depends lists the libraries its programs link, as
# dpkg-shlibdeps finds them: libqilvo1 (>= 1.2.0) among them for a program
# linked with libqilvo (see the shlibs below); and libcurl4, which the
# programs that fetch load only when they fetch (see the Depends below).
set(CPACK_PACKAGE_NAME qilvo)
set(CPACK_PACKAGE_VENDOR "Qilvo")
set(CPACK_PACKAGE_CONTACT "Qilvo maintainers <qilvo@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs and the library without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qilvo.example.org")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each package's name, section and description. The first line of a
# description is its summary.
set(_qilvo_about "Qilvo picks the most telling sentences of a Chinese (GBK) or English news
article, as many as fit in the chosen length, and shows them in article
order with a keyword line and a status line. It is statistical and rule
based: no dictionary, no model, no network.")

set(CPACK_DEBIAN_LIBQILVO1_PACKAGE_NAME libqilvo1)
set(CPACK_DEBIAN_LIBQILVO1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBQILVO1_DESCRIPTION "extractive summaries of news articles - shared library
${_qilvo_about}

This package holds the shared library libqilvo, which qilvo-cli and other
programs use: summaries, keywords and explanations from UTF-8 or GBK text,
on any number of threads.")

set(CPACK_DEBIAN_LIBQILVO-DEV_PACKAGE_NAME libqilvo-dev)
set(CPACK_DEBIAN_LIBQILVO-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBQILVO-DEV_DESCRIPTION "extractive summaries of news articles - development files
${_qilvo_about}

This package holds what building a program against libqilvo takes: the
header qilvo/qilvo.h, the link libqilvo.so, a CMake package
(find_package(Qilvo CONFIG), Qilvo::qilvo) and a pkg-config file (qilvo).")

set(CPACK_DEBIAN_QILVO_PACKAGE_NAME qilvo)
set(CPACK_DEBIAN_QILVO_PACKAGE_SECTION text)
set(CPACK_DEBIAN_QILVO_DESCRIPTION "extractive summaries of Chinese and English news articles
${_qilvo_about}

This package holds the window (qilvo, in the desktop's menu and offered to
open text files) and the command-line tool qilvo-cli, for one article, many
files, or JSON lines on every core.")

set(CPACK_DEBIAN_QILVO-SERVER_PACKAGE_NAME qilvo-server)
set(CPACK_DEBIAN_QILVO-SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_QILVO-SERVER_DESCRIPTION "extractive summaries of news articles - HTTP server
${_qilvo_about}

This package holds qilvo-server, a JSON API over HTTP with a web page,
health and metrics routes, and a systemd unit (qilvo-server.service,
installed but not enabled) whose options are in /etc/default/qilvo-server.")

# Depends. The libraries each package's programs link, as dpkg-shlibdeps
# finds them. libqilvo1 records in its shlibs file that a program linked with
# libqilvo.so.1 needs libqilvo1 (>= this version); dpkg-shlibdeps reads such
# a file only from a package build tree, so the build keeps a small one of
# its own for it, DEBIAN/shlibs beside a link to the built library, which
# cpack makes as it starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
get_target_property(_qilvo_soversion qilvo_lib SOVERSION)
set(_qilvo_shlibs_root ${CMAKE_CURRENT_BINARY_DIR}/shlibs)
file(MAKE_DIRECTORY ${_qilvo_shlibs_root}/lib)
file(WRITE ${_qilvo_shlibs_root}/DEBIAN/shlibs
     "libqilvo ${_qilvo_soversion} libqilvo1 (${CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY} ${PROJECT_VERSION})\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_project.cmake)
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT
     "file(CREATE_LINK [[$<TARGET_SONAME_FILE:qilvo_lib>]]
                  [[${_qilvo_shlibs_root}/lib/$<TARGET_SONAME_FILE_NAME:qilvo_lib>]] SYMBOLIC)\n")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_qilvo_shlibs_root}/lib)
# libqilvo-dev has no program: its tie to the library is its own.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_LIBQILVO-DEV_DEPENDS libqilvo1)
# What the programs load at run time, beyond what they link; CPack puts
# dpkg-shlibdeps' list after these. Every program of qilvo and qilvo-server
# fetches links, and loads libcurl.so.4 (libcurl4's) only then, so that
# dpkg-shlibdeps cannot see it: it is named here, at the version the build
# asks for (fetch/CMakeLists.txt).
set(_qilvo_curl_depends "libcurl4 (>= ${QILVO_CURL_VERSION})")
set(_qilvo_program_depends "")
if(TARGET qilvo-cli OR TARGET qilvo)
  list(APPEND _qilvo_program_depends "${_qilvo_curl_depends}")
endif()
if(TARGET qilvo)
  # The window: Qt's platform plugins (the X11 one among them), Chinese and
  # Latin faces for 宋体 and Arial, and Qt's Chinese translations for its
  # menus and dialogs.
  list(APPEND _qilvo_program_depends
       qt6-qpa-plugins fonts-noto-cjk fonts-noto-core fonts-liberation qt6-translations-l10n)
endif()
list(JOIN _qilvo_program_depends ", " CPACK_DEBIAN_QILVO_PACKAGE_DEPENDS)
if(TARGET qilvo-server)
  set(CPACK_DEBIAN_QILVO-SERVER_PACKAGE_DEPENDS "${_qilvo_curl_depends}")
endif()
# The options file is the administrator's once installed.
if(TARGET qilvo-server)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qilvo-server-control/conffiles "/etc/default/qilvo-server\n")
  set(CPACK_DEBIAN_QILVO-SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/qilvo-server-control/conffiles)
endif()
include(CPack)
