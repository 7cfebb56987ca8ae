# Cross build for 64-bit Windows in Microsoft's C++ ABI, the host application's: clang-cl and
# lld-link (LLVM 19) with Microsoft's STL from ../shared/toolchain/msvc-stl, the DLL runtime
# (/MD: ucrtbase, vcruntime140, msvcp140) and Wine's C runtime and Windows headers
# (libwine-dev); tests run under Wine. cmake/MsvcAbiRuntime.cmake builds the runtime pieces.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

get_filename_component(CORVELLE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CORVELLE_MSVC_STL_DIR "${CORVELLE_SOURCE_DIR}/../shared/toolchain/msvc-stl" CACHE PATH
    "Microsoft's STL (its stl/inc and stl/src)")
if(NOT EXISTS "${CORVELLE_MSVC_STL_DIR}/stl/inc/yvals_core.h")
  message(FATAL_ERROR "windows-msvc: Microsoft's STL is not at ${CORVELLE_MSVC_STL_DIR}; "
                      "this build needs ../shared/toolchain/msvc-stl")
endif()
set(CORVELLE_WINE_INCLUDE_DIR "/usr/include/wine/wine" CACHE PATH "Wine's headers (libwine-dev)")
set(CORVELLE_WINE_DLL_DIR "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows" CACHE PATH
    "Wine's Windows DLLs, whose export tables give the import libraries")
foreach(path "${CORVELLE_WINE_INCLUDE_DIR}/msvcrt/corecrt.h" "${CORVELLE_WINE_DLL_DIR}/msvcp140.dll")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "windows-msvc: ${path} is missing (apt-get install libwine-dev wine64)")
  endif()
endforeach()

# The compiler checks' inner projects read this file again: they get the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVELLE_MSVC_STL_DIR CORVELLE_WINE_INCLUDE_DIR
     CORVELLE_WINE_DLL_DIR)

# Debian's clang-19 has no clang-cl command; clang takes the cl driver from its program name.
find_program(CORVELLE_CLANG NAMES clang-19 REQUIRED)
set(tools "${CORVELLE_SOURCE_DIR}/build/msvc-abi-tools")
if(NOT EXISTS "${tools}/clang-cl")
  file(MAKE_DIRECTORY "${tools}")
  file(CREATE_LINK "${CORVELLE_CLANG}" "${tools}/clang-cl" SYMBOLIC)
endif()
set(CMAKE_C_COMPILER "${tools}/clang-cl")
set(CMAKE_CXX_COMPILER "${tools}/clang-cl")
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
find_program(CMAKE_LINKER NAMES lld-link-19 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib-19 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-19 REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt-19)
find_program(CORVELLE_DLLTOOL NAMES llvm-dlltool-19 REQUIRED)
find_program(CORVELLE_READOBJ NAMES llvm-readobj-19 REQUIRED)

# The headers in this order: the STL's, ours (toolchain/msvc-abi/include: vcruntime and the
# wrappers over Wine's C headers), Wine's C runtime, Wine's Windows headers. /X keeps the Linux
# system's headers out; the compiler's own (intrin.h, immintrin.h, vadefs.h) stay.
set(includes "")
foreach(dir "${CORVELLE_MSVC_STL_DIR}/stl/inc" "${CORVELLE_SOURCE_DIR}/toolchain/msvc-abi/include"
            "${CORVELLE_WINE_INCLUDE_DIR}/msvcrt" "${CORVELLE_WINE_INCLUDE_DIR}/windows")
  string(APPEND includes " -imsvc \"${dir}\"")
endforeach()
set(common "-fms-compatibility-version=19.44 /X /EHsc /DNOMINMAX /D_USE_STD_VECTOR_ALGORITHMS=0${includes}")
set(CMAKE_C_FLAGS_INIT "${common}")
set(CMAKE_CXX_FLAGS_INIT "${common}")
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)

# Our start-up objects take the place of the runtime library's static part, so no default
# libraries; the entry points are theirs. The release binary's debug information and hardening
# are set in cmake/MsvcAbiRuntime.cmake.
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:mainCRTStartup /subsystem:console /manifest:no")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "/nodefaultlib /entry:_DllMainCRTStartup /manifest:no")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "/nodefaultlib /entry:_DllMainCRTStartup /manifest:no")
# The compiler checks only compile: a link needs the import libraries configure makes.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CORVELLE_MSVC_ABI ON)

set(CMAKE_FIND_ROOT_PATH "${CORVELLE_WINE_INCLUDE_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CORVELLE_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT CORVELLE_WINE)
  message(FATAL_ERROR "Wine is needed to run the Windows tests (apt-get install wine64)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVELLE_WINE})
