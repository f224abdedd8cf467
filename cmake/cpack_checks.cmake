# Run by cpack after it made the packages: a .deb that declares no Depends
# was made without dpkg-shlibdeps (from dpkg-dev), or with one that failed,
# and would install on systems that lack what it needs.
# hexloom-dev holds no program, and depends on nothing.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$" AND NOT package MATCHES "/hexloom-dev_[^/]*$")
    execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
      RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR depends STREQUAL "")
      file(REMOVE ${package})
      message(FATAL_ERROR "${package} declares no Depends: dpkg-shlibdeps (dpkg-dev) is "
        "missing or failed, so the package was removed")
    endif()
  endif()
endforeach()
