# Makes one compressed document of the package, as Debian keeps them:
#   cmake -DSCDOC=... -DGZIP=... -DSOURCE_DATE_EPOCH=... -P MakeDoc.cmake SOURCE OUTPUT.gz
# A source ending in .scd becomes a manual page through scdoc, dated by
# SOURCE_DATE_EPOCH; any other source is compressed as it is. gzip -n keeps
# the file's name and time out of the result, so the same source always
# gives the same bytes.

math(EXPR last "${CMAKE_ARGC} - 1")
math(EXPR first "${CMAKE_ARGC} - 2")
set(source "${CMAKE_ARGV${first}}")
set(output "${CMAKE_ARGV${last}}")

if(source MATCHES "\\.scd$")
  set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
  # groff's man macros turn hyphenation back on at .TH, after scdoc's .nh;
  # a second .nh keeps option names such as --prefix from being split.
  execute_process(COMMAND ${SCDOC}
    COMMAND sed "/^\\.TH /a\\\n.nh"
    COMMAND ${GZIP} -9n
    INPUT_FILE "${source}" OUTPUT_FILE "${output}.tmp" RESULTS_VARIABLE statuses)
else()
  execute_process(COMMAND ${GZIP} -9n
    INPUT_FILE "${source}" OUTPUT_FILE "${output}.tmp" RESULTS_VARIABLE statuses)
endif()

foreach(status IN LISTS statuses)
  if(NOT status EQUAL 0)
    file(REMOVE "${output}.tmp")
    message(FATAL_ERROR "making ${output} from ${source} failed: ${statuses}")
  endif()
endforeach()
file(RENAME "${output}.tmp" "${output}")
