# Fails when a C++ file of the tree differs from what clang-format makes of it, and names it.
#   cmake -DCLANG_FORMAT=... -DSOURCE=... -P tests/check_format.cmake
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format not found: apt-get install clang-format (make deps does)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/tree_files.cmake)
tree_files(${SOURCE} files *.cpp *.h)
# --dry-run --Werror reports every place it would change as "file:line:column: error: ...".
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE} OUTPUT_QUIET ERROR_VARIABLE report
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error:" places "${report}")
  set(drifted)
  foreach(place IN LISTS places)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" file "${place}")
    list(APPEND drifted ${file})
  endforeach()
  if(NOT drifted)
    message(FATAL_ERROR "clang-format failed:\n${report}")
  endif()
  list(REMOVE_DUPLICATES drifted)
  list(JOIN drifted "\n  " named)
  message(FATAL_ERROR "not clang-format clean (clang-format -i them):\n  ${named}")
endif()
