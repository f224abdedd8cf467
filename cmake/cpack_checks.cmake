# Run by cpack after it made the packages.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  # The shared library's package: CPack's postinst and postrm only call
  # ldconfig, which its trigger does; made again without them (dpkg-deb
  # keeps the times, clamped to SOURCE_DATE_EPOCH, so it stays reproducible).
  if(package MATCHES "/${CPACK_HEXLOOM_LIB_PACKAGE}_[^/]*$")
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE status)
    if(status EQUAL 0)
      file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
      execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${package}"
        OUTPUT_QUIET RESULT_VARIABLE status)
    endif()
    file(REMOVE_RECURSE "${tree}")
    if(NOT status EQUAL 0)
      file(REMOVE "${package}")
      message(FATAL_ERROR "${package}: dpkg-deb could not make it without its ldconfig calls")
    endif()
  endif()
  # A .deb that declares no Depends was made without dpkg-shlibdeps (from
  # dpkg-dev), or with one that failed, and would install on systems that
  # lack what it needs.  hexloom-dev holds no program, and depends on the
  # shared library's package or nothing.
  if(NOT package MATCHES "/hexloom-dev_[^/]*$")
    execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
      RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR depends STREQUAL "")
      file(REMOVE ${package})
      message(FATAL_ERROR "${package} declares no Depends: dpkg-shlibdeps (dpkg-dev) is "
        "missing or failed, so the package was removed")
    endif()
  endif()
endforeach()
