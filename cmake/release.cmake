# The release facts, read from the packages' changelog (docs/packaging/changelog,
# a Debian changelog, newest entry first): its first entry must be for this
# project's version, and it gives the date shown in the manual pages and the
# packages' maintainer.
#   GOCOMTEST_RELEASE_DATE  2026-12-12
#   GOCOMTEST_MAINTAINER    Name <address>
set(changelog ${PROJECT_SOURCE_DIR}/docs/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_lines)
list(GET changelog_lines 0 first_line)
if(NOT first_line MATCHES "^gocomtest \\(([^)]+)\\)")
  message(FATAL_ERROR "${changelog}: the first line is not a changelog entry's heading")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: the newest entry is for ${CMAKE_MATCH_1}, the project is "
    "${PROJECT_VERSION}; add an entry for this version")
endif()
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(GOCOMTEST_MAINTAINER "${CMAKE_MATCH_1}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_3} month)
    math(EXPR month "${month} + 1")
    string(LENGTH "${month}" length)
    if(length EQUAL 1)
      set(month "0${month}")
    endif()
    set(day ${CMAKE_MATCH_2})
    string(LENGTH "${day}" length)
    if(length EQUAL 1)
      set(day "0${day}")
    endif()
    set(GOCOMTEST_RELEASE_DATE "${CMAKE_MATCH_4}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT GOCOMTEST_RELEASE_DATE)
  message(FATAL_ERROR "${changelog}: the newest entry has no \" -- name <address>  date\" line")
endif()
