# Runs the resource compiler's command (-DCOMMAND, arguments joined by "|", with @RC@ and
# @COMPILED@ for the two paths) on a copy of a generated resource file (-DSCRIPT) in a folder
# under /dev/shm, whose absolute path starts with "/d": llvm-rc would read such a path as its /D
# option unless the command ends the options first. Exits 77 (skipped) where /dev/shm cannot be
# written.
cmake_policy(VERSION 3.25)
string(RANDOM LENGTH 8 tag)
set(folder "/dev/shm/corvelle-rc-${tag}")
execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}" RESULT_VARIABLE made
                OUTPUT_QUIET ERROR_QUIET)
if(NOT made EQUAL 0 OR NOT EXISTS "${SCRIPT}")
  message("SKIP: no writable /dev/shm, or ${SCRIPT} is not built")
  cmake_language(EXIT 77)
endif()
file(COPY_FILE "${SCRIPT}" "${folder}/fixture.rc")
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "@RC@" "${folder}/fixture.rc" command "${command}")
string(REPLACE "@COMPILED@" "${folder}/fixture.res" command "${command}")
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(compiled FALSE)
if(EXISTS "${folder}/fixture.res")
  file(SIZE "${folder}/fixture.res" size)
  if(size GREATER 32)
    set(compiled TRUE)
  endif()
endif()
file(REMOVE_RECURSE "${folder}")
if(NOT result EQUAL 0 OR NOT compiled)
  message(FATAL_ERROR "the resource compiler failed on ${folder}/fixture.rc (${result}): ${out}")
endif()
