# Run by `cmake --install` after the files are in place: refreshes the
# caches through which the desktop finds what was installed under the prefix,
# the MIME database (*.zqm as model/x-zqm, which the thumbnailer needs), the
# launchers' MIME index and the icon theme's cache. ZQM_DATAROOTDIR is the
# data folder below the prefix (or an absolute folder), set by the install
# rule that runs this script.
#
# With DESTDIR set the files go into a staging folder for a package, whose
# own triggers refresh the caches once it is installed; a cache written into
# the staging folder would only be wrong in the package, so nothing is done.
# CPack's Debian package is staged that way too.

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR is set: the MIME, launcher and icon caches are left to the package's triggers")
  return()
endif()

if(IS_ABSOLUTE "${ZQM_DATAROOTDIR}")
  set(share "${ZQM_DATAROOTDIR}")
else()
  set(share "${CMAKE_INSTALL_PREFIX}/${ZQM_DATAROOTDIR}")
endif()

# update_cache(<tool> <package> <what> <folder> <arguments...>): runs the tool
# with the arguments on the folder when both exist, and says what happened
# either way; a missing tool is named with the Debian package that has it.
function(update_cache tool package what folder)
  if(NOT IS_DIRECTORY "${folder}")
    return()
  endif()
  find_program(program ${tool} NO_CACHE)
  if(NOT program)
    string(JOIN " " command ${tool} ${ARGN} "${folder}")
    message(STATUS "${tool} not found: the ${what} in ${folder} is not updated; "
      "install ${package} and run: ${command}")
    return()
  endif()
  execute_process(COMMAND ${program} ${ARGN} "${folder}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(STATUS "Updated the ${what}: ${folder}")
  else()
    string(STRIP "${output}" output)
    message(WARNING "${tool} ${folder} failed (${status}): ${output}")
  endif()
endfunction()

update_cache(update-mime-database shared-mime-info "MIME database" "${share}/mime")
update_cache(update-desktop-database desktop-file-utils "launchers' MIME index" "${share}/applications" -q)
# -t: a prefix's hicolor folder often has no index.theme of its own (the
# theme's index lives under /usr); the cache is still read.
update_cache(gtk-update-icon-cache gtk-update-icon-cache "icon cache" "${share}/icons/hicolor" -q -t -f)
