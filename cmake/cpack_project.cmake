# Read by cpack before each package it makes.

# The install run for a .deb adds lintian's overrides, and only it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{HEXLOOM_PACKAGING_DEB} 1)
  # Each package's description starts with its own synopsis, which CPack
  # would otherwise take from the summary for all of them.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
else()
  unset(ENV{HEXLOOM_PACKAGING_DEB})
endif()

# Reproducible packages: every time in them is SOURCE_DATE_EPOCH, which cpack
# honours; unless the builder gives one, the last commit's time, or in a
# tree that is no checkout, the date of NEWS.md's newest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(HEXLOOM_GIT git)
  if(HEXLOOM_GIT AND EXISTS "${CPACK_HEXLOOM_SOURCE_DIR}/.git")
    execute_process(COMMAND "${HEXLOOM_GIT}" -C "${CPACK_HEXLOOM_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "${CPACK_HEXLOOM_NEWS_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# The source package holds what git tracks, as the working tree has it, in
# a checkout; elsewhere (a tree from the source package) the tree less what
# CPACK_SOURCE_IGNORE_FILES names.
if(CPACK_TOPLEVEL_TAG MATCHES "-Source$" AND HEXLOOM_GIT
   AND EXISTS "${CPACK_HEXLOOM_SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${HEXLOOM_GIT}" -C "${CPACK_HEXLOOM_SOURCE_DIR}" -c core.quotePath=false ls-files
    OUTPUT_VARIABLE tracked RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${CPACK_HEXLOOM_SOURCE_DIR}")
  endif()
  set(tree "${CPACK_HEXLOOM_BINARY_DIR}/tracked-sources")
  file(REMOVE_RECURSE "${tree}")
  # One a line; no tracked name holds a line end or a ';'.
  string(REPLACE "\n" ";" tracked "${tracked}")
  foreach(file IN LISTS tracked)
    if(file STREQUAL "" OR NOT EXISTS "${CPACK_HEXLOOM_SOURCE_DIR}/${file}")
      continue()
    endif()
    get_filename_component(dir "${file}" DIRECTORY)
    file(COPY "${CPACK_HEXLOOM_SOURCE_DIR}/${file}" DESTINATION "${tree}/${dir}")
  endforeach()
  set(CPACK_INSTALLED_DIRECTORIES "${tree};/")
  set(CPACK_IGNORE_FILES "")
endif()
