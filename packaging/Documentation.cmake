# What the package says about itself: the release from the changelog, the
# copyright file made from LICENSE, and the changelog and manual pages,
# compressed as Debian keeps them. Included from packaging/CMakeLists.txt.

set(ZQM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZQM_PACKAGE_NAME})
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${PROJECT_SOURCE_DIR}/LICENSE)

# The newest changelog entry is the release: its date goes into the AppStream
# entry and the manual pages, so a rebuild later gives the same files.
find_program(ZQM_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT ZQM_DPKG_PARSECHANGELOG)
  message(FATAL_ERROR "dpkg-parsechangelog not found: install dpkg-dev (scripts/install-deps.sh)")
endif()
foreach(field Timestamp Version Maintainer)
  execute_process(COMMAND ${ZQM_DPKG_PARSECHANGELOG} -l ${changelog} -S ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "packaging/changelog: no ${field} in its newest entry")
  endif()
  string(TOUPPER ${field} name)
  set(ZQM_RELEASE_${name} ${value})
endforeach()
if(NOT ZQM_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "packaging/changelog's newest entry is ${ZQM_RELEASE_VERSION}, the project is "
    "${PROJECT_VERSION}: add an entry for this version (dch -c packaging/changelog -v ${PROJECT_VERSION})")
endif()
# The package's maintainer: the authors at the contact address of
# cmake/ProjectInfo.cmake when the build names one, else whoever made the
# release's changelog entry.
if(ZQM_CONTACT)
  set(ZQM_PACKAGE_MAINTAINER "${ZQM_AUTHORS} <${ZQM_CONTACT}>")
else()
  set(ZQM_PACKAGE_MAINTAINER "${ZQM_RELEASE_MAINTAINER}")
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ZQM_RELEASE_TIMESTAMP})
string(TIMESTAMP ZQM_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# The copyright file in the machine-readable format, its licence text taken
# from LICENSE: indented by one space, a blank line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" body_start)
string(SUBSTRING "${licence}" ${body_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " ZQM_LICENSE_BODY " ${licence}")
set(ZQM_COPYRIGHT_SOURCE "")
if(ZQM_HOMEPAGE)
  set(ZQM_COPYRIGHT_SOURCE "Source: ${ZQM_HOMEPAGE}\n")
endif()
configure_file(copyright.in copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${ZQM_DOC_DIR})

find_program(ZQM_SCDOC scdoc)
find_program(ZQM_GZIP gzip)
if(NOT ZQM_SCDOC OR NOT ZQM_GZIP)
  message(FATAL_ERROR "scdoc and gzip make the manual pages: install scdoc (scripts/install-deps.sh)")
endif()
set(make_doc ${CMAKE_COMMAND} -DSCDOC=${ZQM_SCDOC} -DGZIP=${ZQM_GZIP}
  -DSOURCE_DATE_EPOCH=${ZQM_RELEASE_TIMESTAMP} -P ${CMAKE_CURRENT_SOURCE_DIR}/MakeDoc.cmake)

add_custom_command(OUTPUT changelog.gz
  COMMAND ${make_doc} ${changelog} changelog.gz
  DEPENDS ${changelog} MakeDoc.cmake VERBATIM)
set(docs ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${ZQM_DOC_DIR})

foreach(program ZQMViewer zqmtool)
  if(TARGET ${program})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
    add_custom_command(OUTPUT ${program}.1.gz
      COMMAND ${make_doc} ${source} ${program}.1.gz
      DEPENDS ${source} MakeDoc.cmake VERBATIM)
    list(APPEND docs ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(zqm_docs ALL DEPENDS ${docs})
