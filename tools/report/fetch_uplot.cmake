# Fetches the chart library with NPM (the npm program) into DIR (the build
# tree), from the package files in SOURCE. Never fails the build: without
# npm or the registry it writes why into DIR/status.txt, and velmora-host's
# report says so when asked for one.
file(MAKE_DIRECTORY ${DIR})
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${DIR})
set(status "")
if(NOT NPM)
  set(status "npm was not found when velmora-host was built")
else()
  execute_process(
    COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline --fetch-retries=1
            --fetch-timeout=30000 --loglevel=error
    WORKING_DIRECTORY ${DIR}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 300)
  if(NOT result EQUAL 0)
    # Its last line says why; an npm that prints nothing gets no empty match.
    string(STRIP "${output}" output)
    set(last "it printed nothing")
    if(output MATCHES "([^\n]+)$")
      set(last "${CMAKE_MATCH_1}")
    endif()
    set(status "npm ci failed when velmora-host was built (${result}): ${last}")
  elseif(NOT EXISTS ${DIR}/node_modules/uplot/dist/uPlot.iife.min.js)
    set(status "npm ci left no uPlot in ${DIR}/node_modules")
  endif()
endif()
if(status)
  message(WARNING "${status}; velmora-host report will say so")
endif()
file(WRITE ${DIR}/status.txt "${status}")
file(TOUCH ${DIR}/fetch.stamp)
