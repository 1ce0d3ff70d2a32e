# Fails when a picture in docs/ differs from what veltrane-screenshots makes now.
#   cmake -DTOOL=... -DDOCS=... -DOUT=... -P compare_pictures.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "veltrane-screenshots failed: ${result}")
endif()
set(stale)
foreach(name menu.svg question.svg results.svg map.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DOCS}/${name} ${OUT}/${name}
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    list(APPEND stale docs/${name})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "out of date: ${stale}; run `make docs` and commit the pictures")
endif()
