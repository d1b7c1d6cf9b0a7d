# cpack -G DEB in the build folder makes zqmviewer_<version>_<arch>.deb. Its
# run-time dependencies come from the shared libraries the programs link;
# the icon cache, MIME database, menus and manual page index are refreshed
# by the triggers of the packages that own them. Included from
# packaging/CMakeLists.txt.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZQM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZQM_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZQM File Format Viewer")
set(CPACK_PACKAGE_DESCRIPTION
  "Opens a ZQM model file and shows the textured model in one window: drag
with the left mouse button to turn it and with the right button to move it
nearer or farther. The model can be mirrored along x and saved as a
Wavefront OBJ file with a material library. zqmtool prints a model's
contents, converts models to OBJ and renders PNG previews without a display;
file managers use it for thumbnails of ZQM files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZQM_PACKAGE_MAINTAINER}")
if(ZQM_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZQM_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GL libraries that the programs link need a driver to draw with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
