# The runtime of the Microsoft-ABI build (cmake/toolchain-msvc-abi.cmake), set up before any
# target: import libraries made from Wine's DLLs' export tables, our stand-ins for the static
# part of Microsoft's runtime library (toolchain/msvc-abi), the few sources of the STL's import
# library its headers rely on, and every program and DLL linked with them.

# As a release build of the host's toolchain, for every object and binary (here rather than in
# the toolchain file's initial flags, so that a build folder configured before takes them too):
# - debug information in the objects (/Z7) and a PDB beside each binary (/DEBUG, which turns
#   the unreferenced-code removal and folding off unless they are named again), named in the
#   binary without the build machine's folder (/PDBALTPATH);
# - no time stamps (/Brepro): the same sources give the same bytes;
# - Control Flow Guard on every indirect call (/guard:cf) and the table of exception-continuation
#   targets (/guard:ehcont), in every object and in the load-config directory of
#   toolchain/msvc-abi/src/load_config.cpp, which the link pulls in;
# - the mark of compatibility with CET shadow stacks (/cetcompat).
# Buffer security checks (/GS) and thread-safe statics stay on, as the compiler has them; ASLR
# with high-entropy addresses and DEP are lld-link's defaults.
add_compile_options(/Z7 /Brepro /guard:cf /guard:ehcont)
add_link_options(/DEBUG /OPT:REF /OPT:ICF /PDBALTPATH:%_PDB% /Brepro /guard:cf /guard:ehcont
                 /cetcompat /include:_load_config_used)

# Import libraries, one per DLL, made at configure time: Wine's own import libraries carry only
# the C-named exports, and msvcp140's are C++ names.
set(msvc_abi_lib_dir "${CMAKE_BINARY_DIR}/msvc-abi/lib")
file(MAKE_DIRECTORY "${msvc_abi_lib_dir}")
# kernelbase: the wait-on-address functions of std::atomic::wait, which Windows' own
# synchronization.lib takes from there too (through an API set Wine does not ship).
foreach(dll ucrtbase vcruntime140 msvcp140 kernel32 kernelbase user32 shell32 advapi32)
  set(dll_file "${CORVELLE_WINE_DLL_DIR}/${dll}.dll")
  set(lib_file "${msvc_abi_lib_dir}/${dll}.lib")
  if(EXISTS "${lib_file}" AND NOT "${dll_file}" IS_NEWER_THAN "${lib_file}")
    continue()
  endif()
  execute_process(COMMAND "${CORVELLE_READOBJ}" --coff-exports "${dll_file}"
                  OUTPUT_VARIABLE exports RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "llvm-readobj could not read the exports of ${dll_file}")
  endif()
  string(REGEX MATCHALL "\n *Name: [^\n]+" names "${exports}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "^\n *Name: " "" name "${entry}")
    string(APPEND def "  ${name}\n")
  endforeach()
  file(WRITE "${msvc_abi_lib_dir}/${dll}.def" "${def}")
  execute_process(COMMAND "${CORVELLE_DLLTOOL}" -m i386:x86-64 -d "${msvc_abi_lib_dir}/${dll}.def"
                          -l "${lib_file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "llvm-dlltool could not make ${lib_file}")
  endif()
endforeach()

# The order is the /MD runtime's: the linker takes a name from the first library that has it, and
# Wine's ucrtbase also carries vcruntime140's exception support and memory functions
# (__CxxFrameHandler3, _CxxThrowException, memcpy, ...), which a Windows build imports from
# vcruntime140.dll. Then the C runtime, the STL, the system.
set(msvc_abi_libs vcruntime140.lib ucrtbase.lib msvcp140.lib kernel32.lib kernelbase.lib
                  user32.lib shell32.lib advapi32.lib)
list(JOIN msvc_abi_libs " " msvc_abi_libs)
set(CMAKE_C_STANDARD_LIBRARIES "${msvc_abi_libs}" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "${msvc_abi_libs}" CACHE STRING "" FORCE)
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " /libpath:\"${msvc_abi_lib_dir}\"")
endforeach()

# Our stand-ins for the runtime library's static part. Built without buffer security checks:
# they run before the cookie is set (and set it).
set(runtime_dir "${PROJECT_SOURCE_DIR}/toolchain/msvc-abi/src")
# One object per allocation function (new_delete.cpp says why): a source per piece.
file(STRINGS "${runtime_dir}/new_delete.cpp" pieces REGEX "^#if CORVELLE_ALLOCATION_PIECE == ")
list(LENGTH pieces piece_count)
math(EXPR last_piece "${piece_count} - 1")
set(allocation_sources "")
foreach(piece RANGE ${last_piece})
  set(piece_file "${CMAKE_BINARY_DIR}/msvc-abi/new_delete_${piece}.cpp")
  set(text "#define CORVELLE_ALLOCATION_PIECE ${piece}\n#include \"${runtime_dir}/new_delete.cpp\"\n")
  file(CONFIGURE OUTPUT "${piece_file}" CONTENT "${text}" @ONLY)
  list(APPEND allocation_sources "${piece_file}")
endforeach()
add_library(msvc_abi_runtime STATIC
  ${allocation_sources}
  ${runtime_dir}/chkstk.cpp
  ${runtime_dir}/copy_file2.cpp
  ${runtime_dir}/crt_sections.cpp
  ${runtime_dir}/facet_register.cpp
  ${runtime_dir}/isa_available.cpp
  ${runtime_dir}/load_config.cpp
  ${runtime_dir}/nothrow.cpp
  ${runtime_dir}/security_cookie.cpp
  ${runtime_dir}/thread_safe_statics.cpp
  ${runtime_dir}/tls_support.cpp
  ${runtime_dir}/type_info.cpp)
add_library(msvc_abi_exe_start STATIC ${runtime_dir}/exe_start.cpp)
add_library(msvc_abi_dll_start STATIC ${runtime_dir}/dll_start.cpp ${runtime_dir}/dll_main_default.cpp)
foreach(part msvc_abi_runtime msvc_abi_exe_start msvc_abi_dll_start)
  # _ACRTIMP empty: atexit and kin are defined here, not imported (nor, through Wine's dllimport
  # declarations, exported from every DLL).
  target_compile_options(${part} PRIVATE /GS- /D_ACRTIMP=)
endforeach()

# The sources of the STL's import library that its headers call into (std::filesystem,
# std::error_category messages, call_once, shared_mutex, <charconv>, std::atomic::wait).
set(stl_src "${CORVELLE_MSVC_STL_DIR}/stl/src")
add_library(msvc_abi_stl STATIC
  ${stl_src}/atomic_wait.cpp
  ${stl_src}/charconv.cpp
  ${stl_src}/filesystem.cpp
  ${stl_src}/sharedmutex.cpp
  ${stl_src}/syserror_import_lib.cpp
  ${stl_src}/xcharconv_ryu_tables.cpp
  ${stl_src}/xcharconv_tables_double.cpp
  ${stl_src}/xcharconv_tables_float.cpp
  ${stl_src}/xonce2.cpp)
# atomic_wait.cpp keeps a 16-byte compare-exchange for binary compatibility, which every x64
# processor has (cmpxchg16b) but clang asks to be told of.
target_compile_options(msvc_abi_stl PRIVATE -Wno-everything /clang:-mcx16)

# Every program gets the program start-up, every DLL the DLL start-up, all the runtime.
link_libraries(
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:msvc_abi_exe_start>"
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:msvc_abi_dll_start>"
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>:msvc_abi_dll_start>"
  msvc_abi_runtime msvc_abi_stl)
