# corvelle-host reading standard input from a pipe, run as a process (under Wine for the Windows
# build): '-' as FILE is copied to a temporary file, removed afterwards; a frame written to a
# piped standard output keeps its bytes; a pipe named by its path (native builds) is refused with
# a reason that says it cannot seek.
#
#   cmake -DPROGRAM=<corvelle-host> [-DEMULATOR=<wine>] -DWORK=<dir> -P pipe_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")
set(fixture "${WORK}/small.tif")
# 3 x 2 RGB, 8 bits, one uncompressed strip, little-endian (146 bytes).
execute_process(COMMAND printf "\\111\\111\\052\\000\\040\\000\\000\\000\\377\\000\\000\\000\\377\\000\\000\\000\\377\\377\\377\\377\\200\\200\\200\\000\\000\\000\\010\\000\\010\\000\\010\\000\\011\\000\\000\\001\\003\\000\\001\\000\\000\\000\\003\\000\\000\\000\\001\\001\\003\\000\\001\\000\\000\\000\\002\\000\\000\\000\\002\\001\\003\\000\\003\\000\\000\\000\\032\\000\\000\\000\\003\\001\\003\\000\\001\\000\\000\\000\\001\\000\\000\\000\\006\\001\\003\\000\\001\\000\\000\\000\\002\\000\\000\\000\\021\\001\\004\\000\\001\\000\\000\\000\\010\\000\\000\\000\\025\\001\\003\\000\\001\\000\\000\\000\\003\\000\\000\\000\\026\\001\\003\\000\\001\\000\\000\\000\\002\\000\\000\\000\\027\\001\\004\\000\\001\\000\\000\\000\\022\\000\\000\\000\\000\\000\\000\\000"
                OUTPUT_FILE "${fixture}" RESULT_VARIABLE written)
file(SIZE "${fixture}" size)
if(NOT written EQUAL 0 OR NOT size EQUAL 146)
  message(FATAL_ERROR "could not write the fixture (${size} bytes)")
endif()
set(ENV{TMPDIR} "${WORK}/tmp")

set(run ${PROGRAM})
if(EMULATOR)
  set(run ${EMULATOR} ${PROGRAM})
endif()

function(expect what rc out wanted_rc pattern)
  if(NOT rc EQUAL wanted_rc OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: exit ${rc} (wanted ${wanted_rc}); output:\n${out}")
  endif()
endfunction()

execute_process(COMMAND cat "${fixture}" COMMAND ${run} info -
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect("info -" "${rc}" "${out}${err}" 0 "^-\n  open:         kImportOk \\(0\\)\n  frame size:   3 x 2\n")

execute_process(COMMAND cat "${fixture}" COMMAND ${run} info --json -
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect("info --json -" "${rc}" "${out}${err}" 0 "^\\{\"file\":\"-\",\"openResult\":0,")

# PAM on a piped standard output: the 65-byte header and 3 x 2 x 4 bytes, none added.
execute_process(COMMAND cat "${fixture}" COMMAND ${run} import - -
                OUTPUT_FILE "${WORK}/out.pam" ERROR_VARIABLE err RESULT_VARIABLE rc)
file(SIZE "${WORK}/out.pam" pam_size)
expect("import - -" "${rc}" "${err}size ${pam_size}" 0 "size 89$")

execute_process(COMMAND cat "${fixture}" COMMAND ${run} import - "${WORK}/out2.pam"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect("import - OUT" "${rc}" "${out}${err}" 0 "^Wrote .*out2.pam \\(3 x 2, bgra frame")

if(NOT EMULATOR)
  execute_process(COMMAND cat "${fixture}" COMMAND ${run} info /dev/stdin
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  expect("info /dev/stdin" "${rc}" "${out}${err}" 1 "  reason:       the path is a pipe, which cannot seek")
  # The copies of standard input are gone.
  file(GLOB left "${WORK}/tmp/*")
  if(left)
    message(FATAL_ERROR "left in the temporary folder: ${left}")
  endif()
endif()
