# Fails when the native host's own code asks for more than POSIX.1-2008 with its X/Open
# extensions on its portable paths, and names each place: every .cpp of host/ but its tests is
# compiled for its syntax alone with _XOPEN_SOURCE=700, without the GNU names and with the
# portable paths taken. The C++ libraries of glibc systems need the GNU names themselves
# (pthread_cond_clockwait, vasprintf...): what is said in their headers is left out.
#   cmake -DSOURCE=... -DBINARY=... -DCOMPILER=... [-DFLAGS=...] -P tests/check_posix.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/tree_files.cmake)
tree_files(${SOURCE} files host/*.cpp)
list(FILTER files EXCLUDE REGEX "/tests/")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_pattern "${SOURCE}")
set(wrong)
foreach(file IN LISTS files)
  execute_process(
    COMMAND ${COMPILER} ${flags} -std=c++20 -U_GNU_SOURCE -D_XOPEN_SOURCE=700
            -DVELTRANE_PORTABLE=1 -DNCURSES_WIDECHAR=1 -DVELTRANE_COMPANION="velinf.com"
            -I${SOURCE} -I${BINARY}/generated -Wall -Wextra -Wpedantic -ferror-limit=0
            -fno-color-diagnostics -fsyntax-only ${SOURCE}/${file}
    OUTPUT_VARIABLE said ERROR_VARIABLE said)
  string(REGEX MATCHALL "${source_pattern}/[^\n:]+:[0-9]+:[0-9]+: (error|warning): [^\n]*" ours
         "${said}")
  list(APPEND wrong ${ours})
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no file of host/ found in ${SOURCE}")
endif()
if(wrong)
  list(REMOVE_DUPLICATES wrong)
  list(JOIN wrong "\n  " named)
  message(FATAL_ERROR "beyond POSIX:\n  ${named}")
endif()
message(STATUS "${count} files of host/ need nothing beyond POSIX")
