# The Windows programs' resources: the icon (made from the icon's PNG
# pictures), the version information and the manifest.
find_program(ZQM_MAGICK_CONVERT convert REQUIRED)
set(ZQM_WINDOWS_ICON ${CMAKE_BINARY_DIR}/packaging/windows/zqmviewer.ico)
set(zqm_icon_pictures
  ${CMAKE_SOURCE_DIR}/app/resources/zqmviewer-16.png
  ${CMAKE_SOURCE_DIR}/app/resources/zqmviewer-32.png
  ${CMAKE_SOURCE_DIR}/app/resources/zqmviewer-48.png)
add_custom_command(OUTPUT ${ZQM_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/windows
  COMMAND ${ZQM_MAGICK_CONVERT} ${zqm_icon_pictures} ${ZQM_WINDOWS_ICON}
  DEPENDS ${zqm_icon_pictures}
  COMMENT "Making the Windows icon"
  VERBATIM)
add_custom_target(zqm_windows_icon DEPENDS ${ZQM_WINDOWS_ICON})

# zqm_add_windows_resources(<target> <description>)
function(zqm_add_windows_resources target description)
  set(ZQM_RC_NAME ${target})
  set(ZQM_RC_DESCRIPTION "${description}")
  set(ZQM_RC_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
  if(NOT ZQM_RC_VERSION_TWEAK)
    set(ZQM_RC_VERSION_TWEAK 0)
  endif()
  set(ZQM_RC_VERSION_DOTS
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${ZQM_RC_VERSION_TWEAK})
  set(folder ${CMAKE_BINARY_DIR}/packaging/windows)
  set(ZQM_RC_ICON ${ZQM_WINDOWS_ICON})
  set(ZQM_RC_MANIFEST ${folder}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/zqmviewer.manifest ${ZQM_RC_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${folder}/${target}.rc @ONLY)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ZQM_WINDOWS_ICON};${ZQM_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  add_dependencies(${target} zqm_windows_icon)
endfunction()
