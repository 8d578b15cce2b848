# The chart library's fetch never fails the build: whatever npm does (not
# there, failing without a word, failing with a reason), fetch_uplot.cmake
# ends well and leaves the reason in status.txt for velmora-host to tell.
# Run as: cmake -DFETCH=fetch_uplot.cmake -DSOURCE=tools/report -DWORK=DIR -P this file
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/npm-says-why "#!/bin/sh\necho 'fetching'\necho 'npm ERR! network unreachable' >&2\nexit 3\n")
execute_process(COMMAND chmod +x ${WORK}/npm-says-why)

# program|what status.txt says
set(cases
  "|npm was not found when velmora-host was built"
  "/bin/false|npm ci failed when velmora-host was built (1): it printed nothing"
  "${WORK}/npm-says-why|npm ci failed when velmora-host was built (3): npm ERR! network unreachable")
set(index 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} npm)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  set(dir ${WORK}/case${index})
  math(EXPR index "${index} + 1")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DDIR=${dir} -DNPM=${npm} -P ${FETCH}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm \"${npm}\": the fetch failed (${result}):\n${output}")
  endif()
  file(READ ${dir}/status.txt status)
  if(NOT status STREQUAL expected)
    message(FATAL_ERROR "npm \"${npm}\": status.txt says \"${status}\", not \"${expected}\"")
  endif()
  if(NOT EXISTS ${dir}/fetch.stamp)
    message(FATAL_ERROR "npm \"${npm}\": no fetch.stamp, so the build would fetch again and again")
  endif()
endforeach()
