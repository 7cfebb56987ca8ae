# Compiles plug-in translation units as cl.exe would see them, compile only: clang-cl in
# Microsoft's ABI against Microsoft's STL and Wine's C runtime headers, with cl_identity.h
# forced first (the compiler's identity hidden, GCC's spellings poisoned after the standard
# headers). Lists every file that fails, and fails if any does. Pragmas MSVC does not know
# (#pragma GCC ..., #pragma clang ...) left in the plug-in's preprocessed code fail a file too:
# MSVC would ignore them with a warning, so the intent they carry would be lost.
#
#   -DCLANG=<clang-19> -DSTL_DIR=<msvc-stl> -DWINE_INCLUDE=<.../wine/wine> -DSOURCE_DIR=<repo>
#   -DWORK=<dir> [-DFILES=<file|file|...> | -DFOLDER=<dir>] (default: every .cpp under plugin/;
#   FOLDER: every .cpp under that folder)
# Prints a line starting "SKIP:" (CTest's SKIP_REGULAR_EXPRESSION) and stops when the STL, Wine's
# headers or clang-19 are not there.
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${STL_DIR}/stl/inc/yvals_core.h")
  message("SKIP: Microsoft's STL is not at ${STL_DIR} (../shared/toolchain); the cl.exe check needs it")
  return()
endif()
if(NOT EXISTS "${WINE_INCLUDE}/msvcrt/corecrt.h")
  message("SKIP: Wine's C runtime headers are not at ${WINE_INCLUDE} (apt-get install libwine-dev)")
  return()
endif()
if(NOT CLANG)
  message("SKIP: clang-19 is not installed; the cl.exe check needs its clang-cl driver")
  return()
endif()

file(MAKE_DIRECTORY "${WORK}")
# Debian's clang-19 has no clang-cl command; clang takes the cl driver from its program name.
set(driver "${WORK}/clang-cl")
if(NOT EXISTS "${driver}")
  file(CREATE_LINK "${CLANG}" "${driver}" SYMBOLIC)
endif()

string(REPLACE "|" ";" FILES "${FILES}")
if(NOT FILES)
  if(NOT FOLDER)
    set(FOLDER "${SOURCE_DIR}/plugin")
  endif()
  file(GLOB_RECURSE FILES "${FOLDER}/*.cpp")
  list(SORT FILES)
endif()
file(GLOB platform_includes LIST_DIRECTORIES true "${SOURCE_DIR}/platform/*/include")

set(flags --target=x86_64-pc-windows-msvc -fms-compatibility-version=19.44 /nologo /X
    /std:c++20 /EHsc /MD /DNOMINMAX
    # MSVC's default limit on constant-evaluation steps.
    /clang:-fconstexpr-steps=100000
    -imsvc "${STL_DIR}/stl/inc" -imsvc "${SOURCE_DIR}/toolchain/msvc-abi/include"
    -imsvc "${WINE_INCLUDE}/msvcrt" -imsvc "${WINE_INCLUDE}/windows"
    "-I${SOURCE_DIR}/plugin" "-I${SOURCE_DIR}/facts/include" /FI "${CMAKE_CURRENT_LIST_DIR}/cl_identity.h")
foreach(dir IN LISTS platform_includes)
  list(APPEND flags "-I${dir}")
endforeach()

# cl.exe compiles any intrinsic without flags; clang needs the instruction set enabled, so the
# kernel files (and the files that include a kernel header) get the sets their intrinsics need.
function(isa_flags source out)
  file(READ "${source}" text)
  string(REGEX MATCHALL "#include \"[a-z_]+/[a-z0-9_]+\\.h\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"(.*)\"" "${SOURCE_DIR}/plugin/\\1" header "${line}")
    if(EXISTS "${header}")
      file(READ "${header}" header_text)
      string(APPEND text "${header_text}")
    endif()
  endforeach()
  set(isa "")
  if(text MATCHES "_mm_shuffle_epi8|_mm_alignr_epi8|_mm_maddubs|ssse3")
    list(APPEND isa /clang:-mssse3)
  endif()
  if(text MATCHES "_mm256_|avx2")
    list(APPEND isa /clang:-mavx2 /clang:-mbmi /clang:-mbmi2 /clang:-mlzcnt /clang:-mpopcnt)
  endif()
  if(text MATCHES "_mm512_|avx512")
    list(APPEND isa /clang:-mavx512f /clang:-mavx512bw /clang:-mavx512vl /clang:-mavx512dq
         /clang:-mavx512vbmi /clang:-mavx512cd)
  endif()
  set(${out} ${isa} PARENT_SCOPE)
endfunction()

set(failed "")
set(count 0)
foreach(source IN LISTS FILES)
  math(EXPR count "${count} + 1")
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
  isa_flags("${source}" isa)
  # Paths after "--": clang-cl would read an absolute path starting /w (or another option
  # letter) as an option.
  execute_process(COMMAND "${driver}" ${flags} ${isa} /Zs -- "${source}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problems "")
  if(NOT rc EQUAL 0)
    # Each error with the source line it points at, the first few of them.
    string(REGEX MATCHALL "[^\n]*: error: [^\n]*\n[^\n]*" errors "${out}${err}")
    list(LENGTH errors error_count)
    list(SUBLIST errors 0 6 first)
    list(JOIN first "\n    " problems)
    string(REPLACE "\n" "\n    " problems "${problems}")
    set(problems "${error_count} errors:\n    ${problems}")
  else()
    execute_process(COMMAND "${driver}" ${flags} ${isa} /E -- "${source}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE pre ERROR_QUIET)
    # The plug-in's own code starts where the preprocessor returns to the source file from the
    # forced include; what comes before is the forced include's headers.
    string(FIND "${pre}" "\"${source}\" 2\n" start)
    if(start GREATER_EQUAL 0)
      string(SUBSTRING "${pre}" ${start} -1 pre)
    endif()
    string(REGEX MATCHALL "\n[ \t]*#[ \t]*pragma[ \t]+(GCC|clang)[^\n]*" pragmas "${pre}")
    list(FILTER pragmas EXCLUDE REGEX "pragma[ \t]+GCC[ \t]+poison")
    if(pragmas)
      list(REMOVE_DUPLICATES pragmas)
      string(REPLACE "\n" "" pragmas "${pragmas}")
      list(JOIN pragmas "\n    " problems)
      set(problems "pragmas MSVC does not know:\n    ${problems}")
    endif()
  endif()
  if(problems)
    list(APPEND failed "${name}")
    message("FAIL ${name}: ${problems}")
  else()
    message("ok   ${name}")
  endif()
endforeach()

list(LENGTH failed failed_count)
if(failed_count GREATER 0)
  list(JOIN failed "\n  " names)
  message(FATAL_ERROR "${failed_count} of ${count} files do not compile as cl.exe sees them:\n  ${names}")
endif()
message("${count} files compile as cl.exe sees them")
