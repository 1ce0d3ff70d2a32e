# Fails when a file includes a header from a layer above its own, or a header of the operating
# system where only a host may, and names each such include.
#   cmake -DSOURCE=... -P tests/check_layers.cmake
# The layers run one way: console, then furniture, then assessment, then shell. The companion
# programs use console and furniture only. On top stand the two hosts, each over all of those:
# the native host (host/) and the browser edition (web/), which never includes the native host.
# The native host has rooms, which also run one way: beneath them all, what the host asks of
# the system (host/system/), which uses nothing of the program; the real terminal
# (host/terminal/) uses only the console and the system's room; child processes
# (host/children/) the terminal; printing (host/printing/) the terminal and the children; and
# host/ itself, the mains on top, all of them.
# A folder's tests (X/tests/) may include what X may, the tests of those folders, and the
# test-support library; tests/support itself only console.
# The end-to-end tests, tools (the build's tool beside the map's data, companions/map/, too),
# bench, fuzz and any other folder may include anything, and no layer may include them.
# All that touches the operating system is a host's: below the hosts (their tests too) no file
# includes a header of the system or of the C library. In angle brackets they take the C++
# library's headers (no .h) and the test library's (gtest/, gmock/) only.
cmake_minimum_required(VERSION 3.25)
set(allowed_console console)
set(allowed_furniture console furniture)
set(allowed_assessment console furniture assessment)
set(allowed_shell console furniture assessment shell)
set(allowed_companions console furniture companions)
set(host_rooms host/system host/terminal host/children host/printing)
set(allowed_host/system host/system)
set(allowed_host/terminal console host/system host/terminal)
set(allowed_host/children console furniture assessment shell companions host/system
  host/terminal host/children)
set(allowed_host/printing console furniture assessment shell companions host/system
  host/terminal host/children host/printing)
set(allowed_host console furniture assessment shell companions ${host_rooms} host)
set(allowed_web console furniture assessment shell companions web)
set(allowed_tests/support console tests/support)
set(layers console furniture assessment shell companions ${host_rooms} host web tests/support)
set(without_system console furniture assessment shell companions)

include(${CMAKE_CURRENT_LIST_DIR}/tree_files.cmake)
tree_files(${SOURCE} files *.cpp *.h *.h.in)

# The layer a path belongs to, and whether it is a test of it; "" for a folder of no layer.
function(layer_of path layer_var test_var)
  set(test FALSE)
  set(layer "")
  set(room "")
  if(path MATCHES "^(host/[^/]+)/")
    set(room ${CMAKE_MATCH_1})
  endif()
  if(path MATCHES "^companions/map/")
    # the build's tool: a folder of no layer
  elseif(path MATCHES "^tests/support/")
    set(layer tests/support)
  elseif(room IN_LIST host_rooms)
    # a room of the native host
    set(layer ${room})
    if(path MATCHES "^host/[^/]+/tests/")
      set(test TRUE)
    endif()
  elseif(path MATCHES "^([^/]+)/(tests/)?")
    if(CMAKE_MATCH_2)
      set(test TRUE)
    endif()
    list(FIND layers "${CMAKE_MATCH_1}" found)
    if(NOT found EQUAL -1)
      set(layer ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${layer_var} "${layer}" PARENT_SCOPE)
  set(${test_var} ${test} PARENT_SCOPE)
endfunction()

set(wrong)
foreach(file IN LISTS files)
  layer_of(${file} layer test)
  if(layer STREQUAL "")
    continue()  # end-to-end tests, tools, bench, fuzz: they may include anything
  endif()
  if(layer IN_LIST without_system)
    file(STRINGS ${SOURCE}/${file} system REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+\\.h>")
    foreach(line IN LISTS system)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
      if(NOT header MATCHES "^(gtest|gmock)/")
        list(APPEND wrong "${file} includes <${header}>, a header of the system")
      endif()
    endforeach()
  endif()
  set(allowed ${allowed_${layer}})
  if(test)
    set(allowed_tests)
    foreach(below IN LISTS allowed)
      list(APPEND allowed_tests ${below}/tests)
    endforeach()
    list(APPEND allowed ${allowed_tests} tests/support)
  endif()
  file(STRINGS ${SOURCE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" top "${header}")
    if(NOT IS_DIRECTORY ${SOURCE}/${top})
      continue()  # not a header of this tree
    endif()
    layer_of(${header} target_layer target_test)
    if(target_layer STREQUAL "")
      set(target ${top})
    elseif(target_test)
      set(target ${target_layer}/tests)
    else()
      set(target ${target_layer})
    endif()
    list(FIND allowed "${target}" found)
    if(found EQUAL -1)
      list(APPEND wrong "${file} includes ${header}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " named)
  message(FATAL_ERROR "includes from a layer above, or of the system below the hosts:\n  ${named}")
endif()
