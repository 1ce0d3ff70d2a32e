# Writes the files of PARTS one after the other into OUTPUT, each under a line naming it by its
# path below ROOT (or its full path outside it):
#   cmake -DOUTPUT=file -DROOT=dir "-DPARTS=a;b" -P concatenate.cmake
set(text "")
foreach(part ${PARTS})
  file(READ "${part}" content)
  string(REPLACE "${ROOT}/" "" label "${part}")
  string(APPEND text "==== ${label}\n\n${content}\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
