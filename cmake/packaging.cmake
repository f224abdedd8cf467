# Install rules and packages: the program, its man page and its documents,
# and a .deb with a copyright file and a changelog made from NEWS.md.
include(GNUInstallDirs)

set(HEXLOOM_MAINTAINER "hexloom" CACHE STRING
  "The maintainer named in the .deb, as Name <address>")

# The release date comes from the newest entry of NEWS.md, which must be this
# version's: the version has one source, project().
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md news_lines)
set(news_entry "")
set(news_changes "")
foreach(line IN LISTS news_lines)
  if(line MATCHES "^## ")
    if(news_entry)
      break()
    endif()
    set(news_entry "${line}")
  elseif(news_entry AND line MATCHES "^- (.*)")
    string(APPEND news_changes "  * ${CMAKE_MATCH_1}\n")
  elseif(news_entry AND line MATCHES "^  +(.*)")
    string(APPEND news_changes "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT news_entry MATCHES "^## ([0-9.]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS.md: the newest entry must begin '## VERSION (YYYY-MM-DD)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md's newest entry is ${CMAKE_MATCH_1}, the project ${PROJECT_VERSION}")
endif()
set(year ${CMAKE_MATCH_2})
set(month ${CMAKE_MATCH_3})
set(day ${CMAKE_MATCH_4})
string(REGEX REPLACE "^0" "" month "${month}")
string(REGEX REPLACE "^0" "" day "${day}")
set(month_names January February March April May June July August September October
  November December)
math(EXPR month_index "${month} - 1")
list(GET month_names ${month_index} month_name)
string(SUBSTRING "${month_name}" 0 3 month_short)
# The day of the week (Sakamoto's method), for the changelog's date.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET month_offsets ${month_index} month_offset)
set(y ${year})
if(month LESS 3)
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")
set(day_names Sun Mon Tue Wed Thu Fri Sat)
list(GET day_names ${weekday} day_short)
set(HEXLOOM_DATE "${month_name} ${year}")
set(HEXLOOM_CHANGELOG_DATE "${day_short}, ${day} ${month_short} ${year} 00:00:00 +0000")

set(generated ${PROJECT_BINARY_DIR}/share)
if(WIN32)
  set(HEXLOOM_END_OF_TYPING "Ctrl-Z, then Enter")
else()
  set(HEXLOOM_END_OF_TYPING "Ctrl-D")
endif()
configure_file(doc/hexloom.1.in ${generated}/hexloom.1 @ONLY)
file(WRITE ${generated}/changelog
  "hexloom (${PROJECT_VERSION}) unstable; urgency=medium\n\n${news_changes}\n"
  " -- ${HEXLOOM_MAINTAINER}  ${HEXLOOM_CHANGELOG_DATE}\n")
file(READ LICENSE license)
file(WRITE ${generated}/copyright
  "hexloom: ${PROJECT_DESCRIPTION}\n\nLicense: MIT\n\n${license}")
if(WIN32)
  # A ZIP of the program, a README for Windows, the licence and the manual as
  # plain text, all three with CR LF line ends.
  configure_file(doc/README-windows.txt.in ${generated}/README.lf @ONLY)
  add_custom_command(OUTPUT ${generated}/README.txt ${generated}/LICENSE.txt
      ${generated}/hexloom.txt
    COMMAND groff -man -Tascii -P-c -P-b -P-u hexloom.1 > hexloom.lf
    COMMAND ${CMAKE_COMMAND} -DIN=hexloom.lf -DOUT=hexloom.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=README.lf -DOUT=README.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=LICENSE.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${generated}/hexloom.1 ${generated}/README.lf ${PROJECT_SOURCE_DIR}/LICENSE
      ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    WORKING_DIRECTORY ${generated})
  add_custom_target(hexloom_docs ALL DEPENDS ${generated}/README.txt)
  install(TARGETS hexloom RUNTIME DESTINATION .)
  install(FILES ${generated}/README.txt ${generated}/LICENSE.txt ${generated}/hexloom.txt
    DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  add_custom_command(OUTPUT ${generated}/hexloom.1.gz ${generated}/changelog.gz
    COMMAND gzip -9nkf hexloom.1 changelog
    DEPENDS ${generated}/hexloom.1 ${generated}/changelog
    WORKING_DIRECTORY ${generated} VERBATIM)
  add_custom_target(hexloom_docs ALL DEPENDS ${generated}/hexloom.1.gz ${generated}/changelog.gz)
  install(TARGETS hexloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${generated}/hexloom.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE ${generated}/copyright ${generated}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_PACKAGE_NAME hexloom)
set(CPACK_PACKAGE_VENDOR "the hexloom developers")
set(CPACK_PACKAGE_CONTACT "${HEXLOOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a hexadecimal text dump back into the binary file")
# CPack puts the summary first, as the synopsis, and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hexloom reads a hexadecimal text dump on standard input, a header line that
names the file and data lines of up to sixteen hexadecimal numbers, and
writes the bytes it describes, exactly, to that file or to the one named on
the command line. It reads CR LF and LF dumps, signs, 0x prefixes and lines
of any length in constant memory, refuses names that would write outside
the current directory, and reports every lost byte in its exit status.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
