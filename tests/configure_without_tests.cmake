# Configures the tree as make run does in a new build directory, without the tests, and fails
# with cmake's words when that does not work (a folder that adds its tests unasked, say).
#   cmake -DSOURCE=... -DOUT=... -P tests/configure_without_tests.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${OUT} -DVELTRANE_TESTS=OFF
                        -DCMAKE_TARGET_MESSAGES=OFF
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tree does not configure without its tests:\n${output}")
endif()
file(STRINGS ${OUT}/CMakeCache.txt found REGEX "^(GTest_DIR|VTERM_FOUND|benchmark_DIR)")
file(REMOVE_RECURSE ${OUT})
if(found)
  message(FATAL_ERROR "configured without its tests, the tree still looks for: ${found}")
endif()
