# Packages, made by CPack from the install rules (scripts/package runs it):
#   Linux, cpack -G DEB: one Debian package per install component, split as
#     Debian splits a library and its users:
#       program -> gocomtest      gocomtest, goboard, dazido-gtp, their manual
#                                 pages
#       runtime -> libdazido1     libdazido.so.1 (SONAME) and its real file
#       dev     -> libdazido-dev  dazido.h, the libdazido.so link, dazido.pc,
#                                 dazido(3)
#     Each has its copyright and changelog in /usr/share/doc/<package>/.
#   Windows, cpack -G ZIP: one flat folder, gocomtest.exe beside dazido.dll,
#     with dazido.h, the import library, dazido.def and README.txt.
# Version: the project's; maintainer and date: docs/packaging/changelog.

set(packaging_dir ${PROJECT_SOURCE_DIR}/docs/packaging)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(GOCOMTEST_WINDOWS_ARCH win32)
  else()
    set(GOCOMTEST_WINDOWS_ARCH win64)
  endif()
  configure_file(${packaging_dir}/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT program)
else()
  # The changelog compressed as Debian wants it (-n: the same bytes every
  # time), once for each package's doc folder.
  set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${packaging_dir}/changelog VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
  foreach(pair program:gocomtest runtime:libdazido1 dev:libdazido-dev)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${packaging_dir}/copyright ${changelog_gz}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gocomtest COMPONENT program)
endif()

set(CPACK_PACKAGE_NAME gocomtest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${GOCOMTEST_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program runtime dev)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gocomtest-${PROJECT_VERSION}-${GOCOMTEST_WINDOWS_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE gocomtest)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the binaries (dpkg-shlibdeps), plus the packages each
  # needs of the others (component dependencies, exact version): the
  # program loads libdazido.so.1 at run time, which no linker records.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # dazido-gtp is linked with libdazido.so.1, which is built here, not
  # installed: dpkg-shlibdeps finds it in the build's library folder (the
  # component dependency above already ties the packages together).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME gocomtest)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdazido1)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdazido-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

  # The library's shlibs and symbols files, so programs built against it
  # depend on libdazido1 of this version or a later one, and the ldconfig
  # trigger, so the loader's cache learns of it. The symbols are the names
  # dazido.map lets out of the library, all there since this version.
  # (CPack also adds maintainer scripts that call ldconfig, which the
  # trigger makes needless; scripts/package takes them out.)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  file(STRINGS ${PROJECT_SOURCE_DIR}/dazido/dazido.map map_lines)
  set(symbols "libdazido.so.1 libdazido1 #MINVER#\n* Build-Depends-Package: libdazido-dev\n")
  set(in_global OFF)
  foreach(line ${map_lines})
    if(line MATCHES "global:")
      set(in_global ON)
    elseif(line MATCHES "local:")
      set(in_global OFF)
    elseif(in_global AND line MATCHES "^ *([A-Za-z_][A-Za-z0-9_]*) *;? *$")
      string(APPEND symbols " ${CMAKE_MATCH_1}@Base ${PROJECT_VERSION}\n")
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/symbols "${symbols}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${packaging_dir}/triggers ${CMAKE_BINARY_DIR}/packaging/symbols)
endif()

include(CPack)

# Descriptions: the first line is the Debian package's synopsis, the rest
# its long description.
cpack_add_component(program
  DISPLAY_NAME "gocomtest"
  DESCRIPTION "console test program for the dazido Go communication library
gocomtest lets a person at a terminal play one side of a game of Go by hand
through the dazido library: it opens the port you name, starts a game as the
colour you name, sends the moves you type and prints the opponent's. The
opponent can be another copy of gocomtest (over TCP, a serial line or a
pseudo-terminal pair), GNU Go, or any program speaking the Go Modem Protocol.
goboard draws the position from the game record as the game goes on.
dazido-gtp is a GTP engine whose moves come from a dazido line, so that a
board program (Sabaki, GoGui, Quarry, qGo) can play those opponents."
  DEPENDS runtime)
cpack_add_component(runtime
  DISPLAY_NAME "libdazido1"
  DESCRIPTION "Go communication library
dazido carries the moves of one game of Go between a program and a peer
(another copy of the library, GNU Go, any program speaking the Go Modem
Protocol) over a serial line, a pseudo-terminal, TCP, or the standard input
and output of a child program. Five C calls: initcom, newgame, sendxy,
receivexy, closecom.")
cpack_add_component(dev
  DISPLAY_NAME "libdazido-dev"
  DESCRIPTION "Go communication library (development files)
dazido carries the moves of one game of Go between a program and a peer over
a serial line, a pseudo-terminal, TCP, or a child program's pipes.
This package holds what programs that use it are built with: the header
dazido.h, the libdazido.so link, the pkg-config file and the manual page
dazido(3)."
  DEPENDS runtime)
