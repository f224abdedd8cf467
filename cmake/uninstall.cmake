# cmake --build build --target uninstall: removes what the last installs of
# this build listed in their manifests (a plain install's, and each
# component's, as --component dev writes its own), under $DESTDIR where it
# is set, as the install put it, and the folders of hexloom's own it leaves
# empty.
file(GLOB manifests "${MANIFESTS}/install_manifest*.txt")
set(installed "")
foreach(manifest IN LISTS manifests)
  file(STRINGS "${manifest}" listed)
  list(APPEND installed ${listed})
endforeach()
set(own_dirs "")
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  # The folders named for hexloom or its packages (hexloom-dev,
  # libhexloom2), and those inside them.
  get_filename_component(dir "${path}" DIRECTORY)
  while(dir MATCHES "/(lib)?hexloom[-0-9a-z]*(/|$)")
    list(APPEND own_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES own_dirs)
# The deepest first.
list(SORT own_dirs ORDER DESCENDING)
foreach(dir IN LISTS own_dirs)
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    # Empty: nothing but the folder goes.
    file(REMOVE_RECURSE "${dir}")
    message(STATUS "Removed ${dir}/")
  endif()
endforeach()
