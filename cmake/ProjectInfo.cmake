# Who makes the program and where to reach them, kept in one place: the
# About box shows these, and the Debian package's maintainer and home page
# fields are made from the same values. Each can be set when configuring:
#   cmake -S . -B build -DZQM_HOMEPAGE=https://example.org/zqmviewer -DZQM_CONTACT=me@example.org
set(ZQM_YEARS "2026" CACHE STRING
  "Years of the work, as the About box's copyright line shows them")
set(ZQM_AUTHORS "ZQM Viewer developers" CACHE STRING
  "The authors: the About box's credit line and the package maintainer's name")
set(ZQM_CONTACT "" CACHE STRING
  "The authors' e-mail address: the About box's contact line (none when empty) and the package maintainer's address (the changelog's maintainer when empty)")
set(ZQM_HOMEPAGE "" CACHE STRING
  "Home page: the About box's link and the package's Homepage field; when empty, the About box links the installed documentation folder")

# The Debian package's name, which is also the name of its documentation
# folder, <prefix>/share/doc/zqmviewer.
set(ZQM_PACKAGE_NAME zqmviewer)
