# The Windows build (under Wine) against the native build: the same results and frame digests,
# line for line.
#   MODE=corpus: corpus_record over the corpus with each build's plug-in, at every
#                CORVELLE_SIMD level in LEVELS (a|b|...); both short-read conventions are in
#                each record.
#   MODE=sweep:  the native robust_sweep_test's records against the ones the Windows
#                robust_sweep_test wrote (RECORD prefix) in its own test run.
# -DWINE= -DWORK= -DCORPUS= and, per mode, -DNATIVE_RECORDER= -DNATIVE_PLUGIN= -DRECORDER=
# -DPLUGIN= -DLEVELS= (corpus) or -DNATIVE_SWEEP= -DRECORD= (sweep).
# Prints a line starting "SKIP:" (CTest's SKIP_REGULAR_EXPRESSION) when the corpus or the native
# build is not there.
cmake_policy(VERSION 3.25)

if(NOT IS_DIRECTORY "${CORPUS}/valid")
  message("SKIP: no third-party corpus at ${CORPUS} (valid/, refused/, malformed/)")
  return()
endif()
file(MAKE_DIRECTORY "${WORK}")

# Fails, with the first lines where they differ, unless two records are identical.
function(compare_records native windows what)
  file(STRINGS "${native}" native_lines)
  list(LENGTH native_lines count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${what}: the native record ${native} is empty")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${native}" "${windows}"
                  RESULT_VARIABLE differ)
  if(differ)
    execute_process(COMMAND diff "${native}" "${windows}" OUTPUT_VARIABLE lines)
    string(SUBSTRING "${lines}" 0 3000 lines)
    message(FATAL_ERROR "${what}: the Windows build differs from the native one "
                        "(< native, > Windows):\n${lines}")
  endif()
  message("${what}: ${count} lines identical")
endfunction()

if(MODE STREQUAL "corpus")
  foreach(program "${NATIVE_RECORDER}" "${NATIVE_PLUGIN}")
    if(NOT EXISTS "${program}")
      message("SKIP: the native build's ${program} is not there (build the dev preset first)")
      return()
    endif()
  endforeach()
  string(REPLACE "|" ";" LEVELS "${LEVELS}")
  foreach(level IN LISTS LEVELS)
    set(ENV{CORVELLE_SIMD} "${level}")
    execute_process(COMMAND "${NATIVE_RECORDER}" "${NATIVE_PLUGIN}" "${CORPUS}"
                    OUTPUT_FILE "${WORK}/native-${level}.tsv" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the native corpus_record failed (${rc}) at CORVELLE_SIMD=${level}")
    endif()
    execute_process(COMMAND "${WINE}" "${RECORDER}" "${PLUGIN}" "${CORPUS}"
                    OUTPUT_FILE "${WORK}/windows-${level}.tsv" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "corpus_record under Wine failed (${rc}) at CORVELLE_SIMD=${level}")
    endif()
    compare_records("${WORK}/native-${level}.tsv" "${WORK}/windows-${level}.tsv"
                    "corpus at CORVELLE_SIMD=${level}")
  endforeach()
elseif(MODE STREQUAL "sweep")
  if(NOT EXISTS "${NATIVE_SWEEP}")
    message("SKIP: the native build's ${NATIVE_SWEEP} is not there (build the dev preset first)")
    return()
  endif()
  set(ENV{CORVELLE_SWEEP_RECORD} "${WORK}/native-sweep")
  execute_process(COMMAND "${NATIVE_SWEEP}" --gtest_brief=1 OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the native robust_sweep_test failed (${rc})")
  endif()
  foreach(sweep crafted corpus)
    compare_records("${WORK}/native-sweep.${sweep}.tsv" "${RECORD}.${sweep}.tsv" "sweep ${sweep}")
  endforeach()
else()
  message(FATAL_ERROR "MODE must be corpus or sweep, not '${MODE}'")
endif()
