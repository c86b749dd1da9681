# SPDX-License-Identifier: MIT
# What an install holds besides the programs and the library, and the
# Windows zip.
#   POSIX: the Debian packages are made by debhelper from an install of this
#     tree (debian/, docs/packaging/README.md). Here: the installed README,
#     the trace format (dazido(3) points to it), the licence and the example
#     client with its CMake file, under share/doc/gocomtest; debian/*.install
#     places each in its package.
#   Windows, cpack -G ZIP (scripts/package zip): one flat folder, gocomtest.exe
#     beside dazido.dll, with dazido.h, the import library, dazido.def,
#     README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt (what MinGW-w64
#     links into both files, whose licences ask for their notices).

set(packaging_dir ${PROJECT_SOURCE_DIR}/docs/packaging)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(GOCOMTEST_WINDOWS_ARCH win32)
  else()
    set(GOCOMTEST_WINDOWS_ARCH win64)
  endif()
  # Windows' line ends, so that Notepad shows them as they are meant.
  foreach(text README.txt.in:README.txt ../../LICENSE:LICENSE.txt
               THIRD-PARTY-NOTICES.txt:THIRD-PARTY-NOTICES.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 from)
    list(GET text 1 to)
    configure_file(${packaging_dir}/${from} ${CMAKE_BINARY_DIR}/${to} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/${to} DESTINATION . COMPONENT program)
  endforeach()
else()
  install(FILES ${packaging_dir}/installed/README ${PROJECT_SOURCE_DIR}/docs/trace.md
    ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/client.c ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
endif()

if(WIN32)
  set(CPACK_PACKAGE_NAME gocomtest)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_COMPONENTS_ALL program runtime dev)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gocomtest-${PROJECT_VERSION}-${GOCOMTEST_WINDOWS_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  include(CPack)
endif()
