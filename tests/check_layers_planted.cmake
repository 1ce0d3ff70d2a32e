# The include check on a small tree of its own: it must name every include planted from a layer
# above, and every header of the system planted below the hosts, and none of the allowed ones.
#   cmake -DCHECK=tests/check_layers.cmake -DOUT=... -P tests/check_layers_planted.cmake
file(REMOVE_RECURSE ${OUT})
set(planted
    "console/screen.h:furniture/panels.h"
    "furniture/panels.cpp:assessment/results.h"
    "assessment/results.cpp:shell/menu.h"
    "companions/pager.cpp:assessment/scores.h"
    "shell/menu.cpp:shell/tests/pictures.h"
    "furniture/tests/sparkle_test.cpp:shell/tests/pictures.h"
    "tests/support/picture.h:furniture/panels.h"
    "console/keys.cpp:tests/e2e/pty_session.h"
    "shell/entry.cpp:host/terminal/tty_terminal.h"
    "assessment/report.cpp:host/printing/page_delivery.h"
    "web/browser_host.cpp:host/children/child_launcher.h"
    "host/terminal/tty_terminal.cpp:host/printing/page_delivery.h"
    "host/children/child_process.cpp:host/native_host.h"
    "host/terminal/tests/cell_painter_test.cpp:host/children/tests/stand_in.h")
set(allowed
    "shell/quit.cpp:furniture/panels.h"
    "assessment/results.cpp:furniture/backdrop.h"
    "companions/map.cpp:furniture/rules.h"
    "shell/tests/menu_test.cpp:furniture/tests/sparkle_reference.h"
    "shell/tests/menu_test.cpp:tests/support/picture.h"
    "tests/e2e/screens_test.cpp:shell/tests/pictures.h"
    "tools/pictures.cpp:shell/menu.h"
    "console/keys.cpp:gtest/gtest.h"
    "host/main.cpp:shell/entry.h"
    "web/browser_main.cpp:shell/entry.h"
    "host/printing/tests/print_panel_test.cpp:assessment/tests/test_support.h"
    "host/printing/page_delivery.cpp:host/children/child_process.h"
    "host/tests/entry_test.cpp:host/terminal/tests/xterm_capabilities.h")
# Headers in angle brackets: the system's, the C++ library's and the test library's.
set(planted_system
    "console/terminal.h:poll.h"
    "console/memory_terminal.cpp:unistd.h"
    "furniture/sparkle.cpp:signal.h"
    "assessment/report.cpp:fcntl.h"
    "shell/launcher.cpp:sys/wait.h"
    "companions/map.cpp:termios.h"
    "shell/tests/menu_test.cpp:sys/stat.h"
    "assessment/questions.cpp:stdio.h")
set(allowed_system
    "console/keys.cpp:cstdio"
    "console/tests/keys_test.cpp:gtest/gtest.h"
    "shell/tests/menu_test.cpp:gmock/gmock.h"
    "host/terminal/tty_terminal.cpp:termios.h"
    "host/printing/page_delivery.cpp:sys/stat.h"
    "web/browser_host.cpp:signal.h"
    "tests/support/pty_session.cpp:unistd.h"
    "tests/e2e/entry_test.cpp:poll.h")
foreach(pair IN LISTS planted allowed)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 file)
  list(GET pair 1 header)
  file(APPEND ${OUT}/${file} "#include \"${header}\"\n")
  file(APPEND ${OUT}/${header} "")
endforeach()
foreach(pair IN LISTS planted_system allowed_system)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 file)
  list(GET pair 1 header)
  file(APPEND ${OUT}/${file} "#include <${header}>\n")
endforeach()
file(REMOVE_RECURSE ${OUT}/gtest)  # a header from outside the tree

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${OUT} -P ${CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE report)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes from layers above")
endif()
set(faults)
foreach(pair IN LISTS planted)
  string(REPLACE ":" " includes " named ${pair})
  string(FIND "${report}" "${named}" at)
  if(at EQUAL -1)
    list(APPEND faults "not named: ${named}")
  endif()
endforeach()
foreach(pair IN LISTS planted_system)
  string(REGEX REPLACE ":(.*)" " includes <\\1>" named ${pair})
  string(FIND "${report}" "${named}" at)
  if(at EQUAL -1)
    list(APPEND faults "not named: ${named}")
  endif()
endforeach()
foreach(pair IN LISTS allowed_system)
  string(REGEX REPLACE ":(.*)" " includes <\\1>" named ${pair})
  string(FIND "${report}" "${named}" at)
  if(NOT at EQUAL -1)
    list(APPEND faults "named, though allowed: ${named}")
  endif()
endforeach()
foreach(pair IN LISTS allowed)
  string(REPLACE ":" " includes " named ${pair})
  string(FIND "${report}" "${named}" at)
  if(NOT at EQUAL -1)
    list(APPEND faults "named, though allowed: ${named}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "${faults}\nthe check said:\n${report}")
endif()
