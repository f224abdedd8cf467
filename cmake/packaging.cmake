# Install rules and packages: the program, its man page and its documents,
# and a .deb with a copyright file and a changelog made from NEWS.md.
# A library folder the builder names (-DCMAKE_INSTALL_LIBDIR=lib) is taken
# as given; only GNUInstallDirs' own default gains Debian's multiarch folder
# (below).  A value from the command line has CMake's help text, not
# GNUInstallDirs'; one changed later differs from the default recorded.
set(libdir_given OFF)
if(DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  get_property(libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT libdir_help MATCHES "^Object code libraries")
    set(libdir_given ON)
  endif()
endif()
include(GNUInstallDirs)
if(DEFINED CACHE{HEXLOOM_LIBDIR_DEFAULT})
  if(NOT CMAKE_INSTALL_LIBDIR STREQUAL HEXLOOM_LIBDIR_DEFAULT)
    set(libdir_given ON)
  endif()
elseif(libdir_given)
  # GNUInstallDirs takes over the entry's help text: given, once and for all.
  set(HEXLOOM_LIBDIR_DEFAULT "" CACHE INTERNAL "GNUInstallDirs' own library folder")
else()
  set(HEXLOOM_LIBDIR_DEFAULT "${CMAKE_INSTALL_LIBDIR}" CACHE INTERNAL
    "GNUInstallDirs' own library folder")
endif()
# The programs and what goes with them; the library's files are "dev".
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)


set(HEXLOOM_MAINTAINER "hexloom developers <hexloom@hexloom.invalid>" CACHE STRING
  "The maintainer named in the .deb, as Name <address>")

# The changelog is NEWS.md, every entry, in Debian's form; its newest entry
# must be this version's (the version has one source, project()) and gives
# the release date.
set(month_names January February March April May June July August September October
  November December)
# Sets out_var to a date as a Debian changelog's trailer writes it, at
# minute minute of the day; the day of the week by Sakamoto's method.
function(changelog_date year month day minute out_var)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR month_index "${month} - 1")
  list(GET month_names ${month_index} month_name)
  string(SUBSTRING "${month_name}" 0 3 month_short)
  list(GET month_offsets ${month_index} month_offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  list(GET day_names ${weekday} day_short)
  math(EXPR hours "${minute} / 60")
  math(EXPR minutes "${minute} % 60")
  string(LENGTH "${hours}" length)
  if(length LESS 2)
    set(hours "0${hours}")
  endif()
  string(LENGTH "${minutes}" length)
  if(length LESS 2)
    set(minutes "0${minutes}")
  endif()
  set(${out_var} "${day_short}, ${day} ${month_short} ${year} ${hours}:${minutes}:00 +0000"
    PARENT_SCOPE)
endfunction()

file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md news_lines)
# Each entry a minute after the one before it, so that releases of one day
# are in order too, as Debian wants of a changelog's dates.
set(entries_left 0)
foreach(line IN LISTS news_lines)
  if(line MATCHES "^## [0-9]")
    math(EXPR entries_left "${entries_left} + 1")
  endif()
endforeach()
set(changelog "")
set(entry_version "")
set(entry_changes "")
set(HEXLOOM_DATE "")
# A last empty heading closes the last entry.
foreach(line IN LISTS news_lines ITEMS "## ")
  if(line MATCHES "^## ")
    if(entry_version)
      string(APPEND changelog "hexloom (${entry_version}) unstable; urgency=medium\n\n"
        "${entry_changes}\n -- ${HEXLOOM_MAINTAINER}  ${entry_date}\n\n")
    endif()
    set(entry_changes "")
    set(entry_version "")
    if(line STREQUAL "## ")
      break()
    endif()
    if(NOT line MATCHES "^## ([0-9.]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      message(FATAL_ERROR "NEWS.md: '${line}' does not read '## VERSION (YYYY-MM-DD)'")
    endif()
    set(entry_version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    string(REGEX REPLACE "^0" "" month "${month}")
    string(REGEX REPLACE "^0" "" day "${day}")
    changelog_date(${year} ${month} ${day} ${entries_left} entry_date)
    math(EXPR entries_left "${entries_left} - 1")
    if(NOT HEXLOOM_DATE)
      # The release date in seconds since 1970, for reproducible packages
      # (days from the civil date, as Howard Hinnant gives it).
      set(y ${year})
      if(month LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
      endif()
      math(EXPR era "${y} / 400")
      math(EXPR yoe "${y} - ${era} * 400")
      if(month GREATER 2)
        math(EXPR doy "(153 * (${month} - 3) + 2) / 5 + ${day} - 1")
      else()
        math(EXPR doy "(153 * (${month} + 9) + 2) / 5 + ${day} - 1")
      endif()
      math(EXPR HEXLOOM_NEWS_EPOCH
        "(${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468) * 86400")
      if(NOT entry_version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "NEWS.md's newest entry is ${entry_version}, the project ${PROJECT_VERSION}")
      endif()
      math(EXPR month_index "${month} - 1")
      list(GET month_names ${month_index} month_name)
      set(HEXLOOM_DATE "${month_name} ${year}")
    endif()
  elseif(entry_version AND line MATCHES "^- (.*)")
    string(APPEND entry_changes "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_version AND line MATCHES "^  +(.*)")
    string(APPEND entry_changes "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT HEXLOOM_DATE)
  message(FATAL_ERROR "NEWS.md has no entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")

set(generated ${PROJECT_BINARY_DIR}/share)
if(WIN32)
  set(HEXLOOM_END_OF_TYPING "Ctrl-Z, then Enter")
else()
  set(HEXLOOM_END_OF_TYPING "Ctrl-D")
endif()
if(WIN32)
  set(HEXLOOM_LINE_END "CR LF")
else()
  set(HEXLOOM_LINE_END "LF")
endif()
# What the manuals say that differs between Windows and the others: the
# commands of the examples above all.
if(WIN32)
  set(HEXLOOM_MAN_TOOLS "These tools of Unix systems (on Windows, in WSL or a Unix tool set)
")
  set(HEXLOOM_MAN_SIZE_LIMIT "")
  set(HEXLOOM_MAN_KILLED "that is stopped (Ctrl-C, or ended by Task Manager)")
  set(HEXLOOM_MAN_SEE_ALSO "hexloom-dump.txt and README.txt, beside this file.")
  set(HEXLOOM_MAN_DUMP_SEE_ALSO "hexloom.txt and README.txt, beside this file.")
  set(HEXLOOM_MAN_NO_SIZE "")
  set(HEXLOOM_MAN_SELF_FORMS "")
  set(HEXLOOM_MAN_SIZE_ZERO "")
  set(HEXLOOM_MAN_BROKEN_PIPE
    "A pipe whose reader goes away fails the write, with status 1.")
  set(HEXLOOM_MAN_DUMP_EXAMPLES ".PP
From PowerShell, whose redirection re-encodes text, let the Command Prompt write it:
.PP
.RS
.B cmd /c \\(dqhexloom-dump photo.jpg > photo.dump\\(dq
.RE")
  set(HEXLOOM_MAN_NEW_FILE "A new output file gets the permissions its folder gives new files.")
  set(HEXLOOM_MAN_FIFO "")
  set(HEXLOOM_MAN_EXAMPLES ".PP
Make a dump with
.BR hexloom-dump ,
make the file again in another folder, and compare the two:
.PP
.RS
.nf
.B hexloom-dump photo.jpg > photo.dump
.B mkdir copy && cd copy && hexloom < ..\\ephoto.dump
.B fc /b ..\\ephoto.jpg photo.jpg
.fi
.RE
.PP
From PowerShell, which has no
.B <
for programs, through the Command Prompt:
.PP
.RS
.B cmd /c \\(dqhexloom out.bin < dump.txt\\(dq
.RE")
else()
  set(HEXLOOM_MAN_TOOLS "These tools
")
  set(HEXLOOM_MAN_SIZE_LIMIT ", a file-size limit")
  set(HEXLOOM_MAN_KILLED "killed by a signal")
  set(HEXLOOM_MAN_SEE_ALSO ".BR hexloom-dump (1),
.BR xxd (1),
.BR od (1),
.BR hexdump (1)")
  set(HEXLOOM_MAN_DUMP_SEE_ALSO ".BR hexloom (1),
.BR xxd (1),
.BR od (1)")
  set(HEXLOOM_MAN_NO_SIZE ", nor for a file that
reports no size, as those of
.I /proc
do")
  set(HEXLOOM_MAN_SELF_FORMS ", written
over it, or reached through
.IR /dev/stdout ")
  set(HEXLOOM_MAN_SIZE_ZERO ", unless it
reports a size of 0, which says nothing (as files of
.I /proc
do): such a file is read to its end")
  set(HEXLOOM_MAN_BROKEN_PIPE "A pipe whose reader goes away ends the program by SIGPIPE, as it ends
.BR cat (1),
unless the signal is ignored, when the write fails with status 1.")
  set(HEXLOOM_MAN_DUMP_EXAMPLES ".PP
Dump standard input under a name of your choice:
.PP
.RS
.B tar cf \\- dir | hexloom-dump \\- dir.tar > dir.dump
.RE")
  set(HEXLOOM_MAN_NEW_FILE "A new output file gets the permissions 0666 less the umask.")
  set(HEXLOOM_MAN_FIFO "An output that is a FIFO waits for a reader, as with any tool.
")
  set(HEXLOOM_MAN_EXAMPLES ".PP
Make a dump with
.BR hexloom-dump (1),
make the file again in another folder, and compare the two:
.PP
.RS
.nf
.B hexloom-dump photo.jpg > photo.dump
.B mkdir copy && cd copy && hexloom < ../photo.dump && cmp ../photo.jpg photo.jpg
.fi
.RE
.PP
Make a dump that
.B hexloom
reads back, with a standard tool (the first line after the header must not be
blank, or the header would take it in), under another name than the file's:
.PP
.RS
.nf
.B (printf 'Filename:copy.bin\\enmade by od\\en\\-\\-\\en'; od \\-An \\-tx1 \\-v data.bin) > data.dump
.fi
.RE")
endif()
configure_file(doc/hexloom.1.in ${generated}/hexloom.1 @ONLY)
configure_file(doc/hexloom-dump.1.in ${generated}/hexloom-dump.1 @ONLY)
file(WRITE ${generated}/changelog "${changelog}")
# Debian's machine-readable form: the licence's text indented, a lone dot
# for each blank line.
file(STRINGS LICENSE license_lines)
set(copyright_holders "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(copyright_holders "${CMAKE_MATCH_1}")
  endif()
  # The terms, from their first line on.
  if(license_text STREQUAL "" AND NOT line MATCHES "^Permission")
    continue()
  elseif(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
if(NOT copyright_holders)
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line")
endif()
file(WRITE ${generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: hexloom
Upstream-Contact: ${HEXLOOM_MAINTAINER}

Files: *
Copyright: ${copyright_holders}
License: Expat
${license_text}")
if(WIN32)
  # A ZIP of the program, a README for Windows, the licence and the manual as
  # plain text, all three with CR LF line ends.
  configure_file(doc/README-windows.txt.in ${generated}/README.lf @ONLY)
  add_custom_command(OUTPUT ${generated}/README.txt ${generated}/LICENSE.txt
      ${generated}/hexloom.txt ${generated}/hexloom-dump.txt
    COMMAND groff -man -Tascii -P-c -P-b -P-u hexloom.1 > hexloom.lf
    COMMAND ${CMAKE_COMMAND} -DIN=hexloom.lf -DOUT=hexloom.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND groff -man -Tascii -P-c -P-b -P-u hexloom-dump.1 > hexloom-dump.lf
    COMMAND ${CMAKE_COMMAND} -DIN=hexloom-dump.lf -DOUT=hexloom-dump.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=README.lf -DOUT=README.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=LICENSE.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${generated}/hexloom.1 ${generated}/hexloom-dump.1 ${generated}/README.lf
      ${PROJECT_SOURCE_DIR}/LICENSE
      ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    WORKING_DIRECTORY ${generated})
  add_custom_target(hexloom_docs ALL DEPENDS ${generated}/README.txt)
  if(HEXLOOM_PROGRAMS)
    install(TARGETS hexloom hexloom-dump RUNTIME DESTINATION .)
  endif()
  install(FILES ${generated}/README.txt ${generated}/LICENSE.txt ${generated}/hexloom.txt
    ${generated}/hexloom-dump.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  add_custom_command(OUTPUT ${generated}/hexloom.1.gz ${generated}/hexloom-dump.1.gz
      ${generated}/changelog.gz
    COMMAND gzip -9nkf hexloom.1 hexloom-dump.1 changelog
    DEPENDS ${generated}/hexloom.1 ${generated}/hexloom-dump.1 ${generated}/changelog
    WORKING_DIRECTORY ${generated} VERBATIM)
  add_custom_target(hexloom_docs ALL DEPENDS ${generated}/hexloom.1.gz
    ${generated}/hexloom-dump.1.gz ${generated}/changelog.gz)
  if(HEXLOOM_PROGRAMS)
    install(TARGETS hexloom hexloom-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${generated}/hexloom.1.gz ${generated}/hexloom-dump.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE ${generated}/copyright ${generated}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Where the README's links to doc/ find them.
  install(FILES doc/design.md doc/benchmark.md doc/platforms.md doc/library.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFESTS=${PROJECT_BINARY_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    COMMENT "Removing what the last install put in place")
  # Lintian's overrides only where Debian's tools look: in the .deb, which
  # cmake/cpack_project.cmake says it is making.
  install(CODE "
    if(\"\$ENV{HEXLOOM_PACKAGING_DEB}\")
      file(INSTALL ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\"
        RENAME hexloom PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()")
  # A .deb where dpkg-deb can make one; a tarball, named for the
  # architecture, from the fully static build, which runs on any
  # distribution, or where there is no .deb.
  find_program(HEXLOOM_DPKG_DEB dpkg-deb)
  if(HEXLOOM_DPKG_DEB AND NOT HEXLOOM_FULLY_STATIC)
    set(CPACK_GENERATOR DEB)
  elseif(HEXLOOM_DPKG_DEB)
    set(CPACK_GENERATOR "DEB;TGZ")
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
  set(CPACK_PACKAGE_FILE_NAME
    "hexloom-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${HEXLOOM_TARGET_ARCH}")
endif()

# The library, for programs that link it: headers, libhexloom.a, a CMake
# package (find_package(hexloom CONFIG) gives hexloom::hexloom) and a
# pkg-config file, in the package hexloom-dev.  Only with --component dev
# from cmake --install.
include(CMakePackageConfigHelpers)
# Debian's multiarch folder where the toolchain has one, whatever the prefix,
# so that pkg-config and CMake find it in a package and cross builds too.
set(HEXLOOM_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT libdir_given
   AND NOT CMAKE_INSTALL_LIBDIR MATCHES "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(HEXLOOM_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set_target_properties(hexloom_library PROPERTIES EXPORT_NAME hexloom)
target_include_directories(hexloom_library INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# A shared library's runtime file is a plain install's, in a component (and
# a package, libhexloom2) of its own; its name link, like the static
# library, is dev's.
install(TARGETS hexloom_library EXPORT hexloomTargets
  ARCHIVE DESTINATION ${HEXLOOM_LIBRARY_DIR} COMPONENT dev EXCLUDE_FROM_ALL
  LIBRARY DESTINATION ${HEXLOOM_LIBRARY_DIR} COMPONENT lib NAMELINK_SKIP
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
if(BUILD_SHARED_LIBS)
  install(TARGETS hexloom_library
    LIBRARY DESTINATION ${HEXLOOM_LIBRARY_DIR} COMPONENT dev EXCLUDE_FROM_ALL NAMELINK_ONLY)
endif()
install(FILES include/hexloom/hexloom.hpp include/hexloom/hexloom.h include/hexloom/check_report.hpp
  include/hexloom/repair_report.hpp
  ${PROJECT_BINARY_DIR}/include/hexloom/version.h COMPONENT dev
  EXCLUDE_FROM_ALL DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hexloom)
set(config_dir ${HEXLOOM_LIBRARY_DIR}/cmake/hexloom)
install(EXPORT hexloomTargets NAMESPACE hexloom:: DESTINATION ${config_dir} COMPONENT dev
  EXCLUDE_FROM_ALL)
configure_package_config_file(cmake/library/hexloomConfig.cmake.in
  ${generated}/hexloomConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${generated}/hexloomConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${generated}/hexloomConfig.cmake ${generated}/hexloomConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT dev EXCLUDE_FROM_ALL)
# The prefix is the install's own (--prefix, or CPack's /usr), written when
# the file is installed, so that pkg-config prints plain paths.
set(HEXLOOM_PC_PREFIX "@HEXLOOM_INSTALL_PREFIX@")
# With the static library alone, every program links the C++ runtime, without
# --static too: a C program's compiler driver does not.
list(TRANSFORM HEXLOOM_CXX_RUNTIME PREPEND -l OUTPUT_VARIABLE runtime_flags)
string(JOIN " " runtime_flags ${runtime_flags})
set(HEXLOOM_PC_LIBS "")
set(HEXLOOM_PC_PRIVATE "")
if(BUILD_SHARED_LIBS)
  set(HEXLOOM_PC_PRIVATE "${runtime_flags}")
else()
  set(HEXLOOM_PC_LIBS "${runtime_flags}")
endif()
configure_file(cmake/library/hexloom.pc.in ${generated}/hexloom.pc.in @ONLY)
install(CODE "
  file(READ \"${generated}/hexloom.pc.in\" hexloom_pc)
  string(REPLACE \"@HEXLOOM_INSTALL_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" hexloom_pc
    \"\${hexloom_pc}\")
  file(WRITE \"${generated}/pkgconfig/hexloom.pc\" \"\${hexloom_pc}\")
  file(INSTALL \"${generated}/pkgconfig/hexloom.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${HEXLOOM_LIBRARY_DIR}/pkgconfig\")"
  COMPONENT dev EXCLUDE_FROM_ALL)

# Each package's own copyright and changelog, as Debian's policy asks.
set(HEXLOOM_LIB_PACKAGE libhexloom${HEXLOOM_SOVERSION})
if(NOT WIN32)
  install(FILES ${generated}/copyright ${generated}/changelog.gz COMPONENT dev EXCLUDE_FROM_ALL
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/hexloom-dev)
  if(BUILD_SHARED_LIBS)
    install(FILES ${generated}/copyright ${generated}/changelog.gz COMPONENT lib
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${HEXLOOM_LIB_PACKAGE})
  endif()
endif()
# Folders 0755 whatever the umask of whoever installs or packs: CMake makes
# them with the umask's bits, and under 077 they had been 0700 (dpkg then
# made /usr/include/hexloom so).  Each folder on the way to a file installed
# is opened, below DESTDIR where there is one (a package's stage, all its
# own), else below the prefix; last, once every file of the component is in.
set(hexloom_open_folders [[
  if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    set(hexloom_root "$ENV{DESTDIR}")
  else()
    set(hexloom_root "${CMAKE_INSTALL_PREFIX}")
  endif()
  string(REGEX REPLACE "/+$" "" hexloom_root "${hexloom_root}")
  string(LENGTH "${hexloom_root}" hexloom_root_length)
  foreach(hexloom_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # The manifest names files as they will stand, without DESTDIR.
    get_filename_component(hexloom_folder "$ENV{DESTDIR}${hexloom_file}" DIRECTORY)
    # The install script runs under no policies: a bounded loop, not while(TRUE).
    foreach(hexloom_depth RANGE 64)
      string(LENGTH "${hexloom_folder}" hexloom_length)
      string(SUBSTRING "${hexloom_folder}" 0 ${hexloom_root_length} hexloom_head)
      if(hexloom_length LESS_EQUAL hexloom_root_length OR
         NOT hexloom_head STREQUAL hexloom_root)
        break()
      endif()
      file(CHMOD "${hexloom_folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
        OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      get_filename_component(hexloom_folder "${hexloom_folder}" DIRECTORY)
    endforeach()
  endforeach()
]])
install(CODE "${hexloom_open_folders}" COMPONENT programs)
install(CODE "${hexloom_open_folders}" COMPONENT lib)
install(CODE "${hexloom_open_folders}" COMPONENT dev EXCLUDE_FROM_ALL)

# The .deb packages: the programs, hexloom-dev, and with a shared library
# libhexloom2, which the other two do not hold; the tarballs and the ZIP hold
# the programs.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME hexloom)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "turns a hexadecimal text dump back into the binary file
hexloom reads a hexadecimal text dump on standard input, a header line that
names the file and data lines of up to sixteen hexadecimal numbers, and
writes the bytes it describes, exactly, to that file or to the one named on
the command line. It reads CR LF and LF dumps, signs, 0x prefixes and lines
of any length in constant memory, and refuses names that would write
outside the current directory. Its exit status says whether it made the
file; hexloom-dump --check says whether a dump gives the whole file, and
what text meets on its way to it. hexloom-dump goes the other way: it writes
the dump of a file, with the file's name inside, that hexloom turns back
into the file.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME hexloom-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
if(BUILD_SHARED_LIBS)
  set(CPACK_COMPONENTS_ALL programs lib dev)
  set(dev_library "the shared library's link")
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${HEXLOOM_LIB_PACKAGE} (= ${PROJECT_VERSION})")
else()
  set(CPACK_COMPONENTS_ALL programs dev)
  set(dev_library "the static library")
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION "decoder and encoder of hexadecimal text dumps (development files)
The headers, ${dev_library}, a CMake package and a pkg-config
file of hexloom's library, for C++ and C: decode a hexadecimal text dump
held in memory or fed in pieces, with the bytes the hexloom program writes
for it, encode bytes as hexloom-dump does, check whether a dump gives the
whole file, and check a name by the programs' rule.")
set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${HEXLOOM_LIB_PACKAGE})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "decoder and encoder of hexadecimal text dumps (shared library)
hexloom's library, for programs that link it: it decodes a hexadecimal text
dump held in memory or fed in pieces, with the bytes the hexloom program
writes for it, encodes bytes as hexloom-dump does, and checks whether a dump
gives the whole file.")
# shlibs for the programs that link it; the loader's cache refreshed by
# libc's ldconfig trigger, in place of the maintainer scripts that call
# ldconfig, which CPack writes and cmake/cpack_checks.cmake takes out.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_HEXLOOM_LIB_PACKAGE ${HEXLOOM_LIB_PACKAGE})

set(CPACK_PACKAGE_NAME hexloom)
set(CPACK_PACKAGE_VENDOR "the hexloom developers")
set(CPACK_PACKAGE_CONTACT "${HEXLOOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a hexadecimal text dump back into the binary file")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_checks.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_HEXLOOM_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_HEXLOOM_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_HEXLOOM_NEWS_EPOCH ${HEXLOOM_NEWS_EPOCH})
# The source package: in a checkout, what git tracks (cpack_project.cmake);
# elsewhere the tree without build folders and benchmark inputs.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/" "/bench/out/" "/[.]cache/" "[.]swp$"
  "~$")
include(CPack)
