# Reads a built Windows DLL as the people who load, debug and vet plug-ins do, and fails on what
# a release binary must carry and this one lacks. Run as a script (cmake -P) with:
#   -DLIBRARY=<dll> -DREADOBJ=<llvm-readobj> -DNM=<llvm-nm> -DPDBUTIL=<llvm-pdbutil>
#   -DMINGW_LIB_DIR=<folder of mingw-w64's import libraries, libkernel32.a and kin>
#   -DFILE_VERSION=<a.b.c.d> -DPRODUCT_VERSION=<text of the string table's versions>
#   -DEXPORTS=<the one list of exported names> -DALLOWED_DLLS=<the DLLs it may import from>
#   -DHOST_DLLS=<the host's libraries among them, which no system list covers>
# Every fault found is printed on a line starting "FAULT: "; the script fails when there is one.
#
# It checks:
#  - the version resource: the fixed file version, and ProductName "Corvelle", OriginalFilename
#    (the library's own name), FileVersion and ProductVersion in its string table;
#  - the debug directory: a CodeView entry naming the PDB without a folder, the PDB beside the
#    library with the same GUID and age, the reproducible-build entry, CET compatibility;
#  - the hardening: ASLR with high-entropy addresses, DEP, Control Flow Guard (header flag, load
#    config with cookie, check and dispatch pointers, function table, EH continuation table),
#    every compile the PDB records built with /guard:cf and /guard:ehcont;
#  - the exports (exactly EXPORTS) and the imports: from ALLOWED_DLLS only, each name of a
#    system DLL in the export list that mingw-w64's import library for it carries (Windows' own,
#    so no name is Wine's alone), and the names vcruntime140.dll exports taken from there, not
#    from ucrtbase.dll's copies, as a /MD build does;
#  - type_info's entry in the C++ initialiser table, between the table's bounds (from the PDB).

cmake_policy(VERSION 3.25)
set(fault_count 0)
# fault(<text>...): the pieces of text joined, as one fault.
function(fault)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  math(EXPR count "${fault_count} + 1")
  set(fault_count ${count} PARENT_SCOPE)
  message("FAULT: ${text}")
endfunction()

foreach(var LIBRARY READOBJ NM PDBUTIL MINGW_LIB_DIR FILE_VERSION PRODUCT_VERSION EXPORTS
            ALLOWED_DLLS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckWindowsBinary.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "no library at ${LIBRARY}")
endif()
get_filename_component(library_name "${LIBRARY}" NAME)
get_filename_component(library_dir "${LIBRARY}" DIRECTORY)
get_filename_component(library_base "${LIBRARY}" NAME_WE)

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run(headers "${READOBJ}" --file-headers --coff-debug-directory --coff-load-config "${LIBRARY}")
run(resources "${READOBJ}" --coff-resources "${LIBRARY}")
run(import_text "${READOBJ}" --coff-imports "${LIBRARY}")
run(export_text "${READOBJ}" --coff-exports "${LIBRARY}")

# The lines of `text` that start (after spaces) with `key`: the values after it, in <out>.
function(values_of out text key)
  string(REGEX MATCHALL "\n *${key}: [^\n]*" lines "${text}")
  set(values "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n *${key}: " "" value "${line}")
    list(APPEND values "${value}")
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# --- The version resource ------------------------------------------------------------------
# Its bytes from readobj's dump: "0000: 4C023400 00005600 ...  |L.4...V.|" lines.
string(FIND "${resources}" "Type: VERSIONINFO (ID 16)" at)
if(at EQUAL -1)
  fault("no version resource (VERSIONINFO)")
else()
  string(SUBSTRING "${resources}" ${at} -1 rest)
  string(REGEX MATCH "Data \\(\n([^)]*)\n *\\)" block "${rest}")
  string(REGEX MATCHALL "[0-9A-F]+: [0-9A-F ]+" rows "${CMAKE_MATCH_1}")
  set(version_hex "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^[0-9A-F]+: " "" row "${row}")
    string(REPLACE " " "" row "${row}")
    string(APPEND version_hex "${row}")
  endforeach()
  # The fixed file information at byte 40: signature, structure version, file version.
  string(REPLACE "." ";" parts "${FILE_VERSION}")
  list(GET parts 0 p0)
  list(GET parts 1 p1)
  list(GET parts 2 p2)
  list(GET parts 3 p3)
  function(le16_hex out value)
    math(EXPR low "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR high "(${value} >> 8) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" low "${low}")
    string(REGEX REPLACE "^0x" "" high "${high}")
    foreach(byte low high)
      string(LENGTH "${${byte}}" length)
      if(length EQUAL 1)
        set(${byte} "0${${byte}}")
      endif()
    endforeach()
    string(TOUPPER "${low}${high}" text)
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  le16_hex(h0 ${p0})
  le16_hex(h1 ${p1})
  le16_hex(h2 ${p2})
  le16_hex(h3 ${p3})
  string(SUBSTRING "${version_hex}" 80 40 fixed)
  if(NOT fixed MATCHES "^BD04EFFE........${h1}${h0}${h3}${h2}")
    fault("the version resource's fixed file version is not ${FILE_VERSION}")
  endif()
  # A string-table value: the key in UTF-16, its 0, padding to 4 bytes, the value and its 0.
  function(utf16_hex out text)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
    string(TOUPPER "${hex}" hex)
    set(${out} "${hex}" PARENT_SCOPE)
  endfunction()
  foreach(pair "ProductName=Corvelle" "OriginalFilename=${library_name}"
               "FileVersion=${PRODUCT_VERSION}" "ProductVersion=${PRODUCT_VERSION}")
    string(REGEX REPLACE "=.*" "" key "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" value "${pair}")
    utf16_hex(key_hex "${key}")
    utf16_hex(value_hex "${value}")
    if(NOT version_hex MATCHES "${key_hex}0000(0000)?${value_hex}0000")
      fault("the version resource has no ${key} \"${value}\"")
    endif()
  endforeach()
endif()

# --- The debug directory and the PDB -------------------------------------------------------
values_of(pdb_names "${headers}" "PDBFileName")
values_of(pdb_guids "${headers}" "PDBGUID")
values_of(pdb_ages "${headers}" "PDBAge")
if(NOT pdb_names)
  fault("no CodeView entry in the debug directory (no PDB named)")
else()
  list(GET pdb_names 0 pdb_name)
  if(NOT pdb_name STREQUAL "${library_base}.pdb")
    fault("the debug directory names the PDB \"${pdb_name}\", not \"${library_base}.pdb\" "
          "without a folder (/PDBALTPATH:%_PDB%)")
  endif()
  set(pdb "${library_dir}/${library_base}.pdb")
  if(NOT EXISTS "${pdb}")
    fault("no PDB beside the library (${pdb})")
  else()
    run(summary "${PDBUTIL}" dump --summary "${pdb}")
    values_of(file_guids "${summary}" "GUID")
    values_of(file_ages "${summary}" "Age")
    list(GET pdb_guids 0 pdb_guid)
    list(GET pdb_ages 0 pdb_age)
    if(NOT "${file_guids}" STREQUAL "${pdb_guid}" OR NOT "${file_ages}" STREQUAL "${pdb_age}")
      fault("${pdb} (GUID ${file_guids}, age ${file_ages}) is not the library's "
            "(GUID ${pdb_guid}, age ${pdb_age})")
    endif()
  endif()
endif()
if(NOT headers MATCHES "Type: Repro \\(0x10\\)")
  fault("no reproducible-build entry in the debug directory (/Brepro)")
endif()
if(NOT headers MATCHES "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT")
  fault("not marked compatible with CET shadow stacks (/cetcompat)")
endif()

# --- Hardening: header flags and the load-config directory ---------------------------------
foreach(flag DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT GUARD_CF)
  if(NOT headers MATCHES "IMAGE_DLL_CHARACTERISTICS_${flag} ")
    fault("the header lacks IMAGE_DLL_CHARACTERISTICS_${flag}")
  endif()
endforeach()
if(NOT headers MATCHES "\nLoadConfig \\[")
  fault("no load-config directory")
else()
  foreach(field SecurityCookie GuardCFCheckFunction GuardCFCheckDispatch GuardCFFunctionTable
                GuardEHContinuationTable)
    values_of(value "${headers}" "${field}")
    if(NOT value MATCHES "^0x[0-9A-F]+$" OR value STREQUAL "0x0")
      fault("the load-config directory's ${field} is \"${value}\"")
    endif()
  endforeach()
  foreach(field GuardCFFunctionCount GuardEHContinuationCount)
    values_of(value "${headers}" "${field}")
    if(NOT value MATCHES "^[1-9][0-9]*$")
      fault("the load-config directory's ${field} is \"${value}\"")
    endif()
  endforeach()
  foreach(flag CF_INSTRUMENTED CF_FUNCTION_TABLE_PRESENT EH_CONTINUATION_TABLE_PRESENT)
    if(NOT headers MATCHES "\n *${flag} \\(")
      fault("the load-config directory's GuardFlags lack ${flag}")
    endif()
  endforeach()
endif()

# --- Exports --------------------------------------------------------------------------------
values_of(exported "${export_text}" "Name")
if(NOT "${exported}" STREQUAL "${EXPORTS}")
  fault("exports \"${exported}\", not \"${EXPORTS}\" alone")
endif()

# --- Imports --------------------------------------------------------------------------------
# readobj's "Import {" blocks: "Name: x.dll" then "Symbol: name (hint)" lines.
string(REGEX MATCHALL "\n *(Name|Symbol): [^ \n]+" entries "${import_text}")
set(dlls "")
set(dll "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "Name: ([^ \n]+)")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND dlls "${dll}")
    string(MAKE_C_IDENTIFIER "${dll}" key)
    set(names_${key} "")
  elseif(entry MATCHES "Symbol: ([^ \n]+)")
    list(APPEND names_${key} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The names an import library of mingw-w64 gives a DLL: its __imp_ symbols.
function(mingw_names out library)
  run(symbols "${NM}" "${library}")
  string(REGEX MATCHALL " I __imp_[^\n]+" found "${symbols}")
  list(TRANSFORM found REPLACE "^ I __imp_" "")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
# Windows' own export lists, as mingw-w64 has them. vcruntime140's is the one of its app
# flavour, the same names; msvcp140 has none (mingw-w64 ships no C++ standard library of
# Microsoft's), so its names are checked by nothing but the link against Wine's export table.
set(list_kernel32_dll libkernel32.a)
set(list_ucrtbase_dll libucrtbase.a)
set(list_vcruntime140_dll libvcruntime140_app.a)
foreach(key kernel32_dll ucrtbase_dll vcruntime140_dll)
  set(library "${MINGW_LIB_DIR}/${list_${key}}")
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "no ${library}: install mingw-w64-x86-64-dev (scripts/install-deps.sh)")
  endif()
  mingw_names(known_${key} "${library}")
endforeach()

foreach(dll IN LISTS dlls)
  string(MAKE_C_IDENTIFIER "${dll}" key)
  if(NOT dll IN_LIST ALLOWED_DLLS)
    fault("imports from ${dll} (${names_${key}}), outside ${ALLOWED_DLLS}")
    continue()
  endif()
  if(DEFINED known_${key})
    foreach(name IN LISTS names_${key})
      if(NOT name IN_LIST known_${key})
        fault("imports ${name} from ${dll}, which Windows' ${dll} does not export")
      endif()
    endforeach()
  elseif(dll IN_LIST HOST_DLLS)
    message(STATUS "${dll}: the host's library (a stand-in here), no system export list")
  else()
    message(STATUS "${dll}: no import library in mingw-w64; names checked against Wine's only")
  endif()
  if(NOT dll STREQUAL "vcruntime140.dll")
    foreach(name IN LISTS names_${key})
      if(name IN_LIST known_vcruntime140_dll)
        fault("imports ${name} from ${dll}; a /MD build takes it from vcruntime140.dll")
      endif()
    endforeach()
  endif()
endforeach()

# --- Every object compiled with the guards --------------------------------------------------
# The PDB keeps a build record (LF_BUILDINFO) for each compiled object: its folder, the
# compiler, the source, and the compiler's command line ("-cc1" ...), where /guard:cf is
# -cfguard and /guard:ehcont -ehcontguard.
if(EXISTS "${library_dir}/${library_base}.pdb")
  run(ids "${PDBUTIL}" dump --ids "${library_dir}/${library_base}.pdb")
  string(REGEX MATCHALL "LF_BUILDINFO[^\n]*(\n +0x[0-9A-F]+: `[^\n]*`)+" records "${ids}")
  set(compiled 0)
  set(unguarded 0)
  foreach(record IN LISTS records)
    if(NOT record MATCHES "`\"-cc1\"")
      continue()
    endif()
    math(EXPR compiled "${compiled} + 1")
    if(NOT record MATCHES "\"-cfguard\"" OR NOT record MATCHES "\"-ehcontguard\"")
      math(EXPR unguarded "${unguarded} + 1")
      string(REGEX MATCH "\n +0x[0-9A-F]+: `([^`\n]*\\.(c|cc|cpp|cxx))`" source "${record}")
      message("  built without /guard:cf or /guard:ehcont: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(compiled EQUAL 0)
    fault("the PDB holds no compiler command line to show how the objects were built")
  elseif(unguarded GREATER 0)
    fault("${unguarded} of the ${compiled} compiled objects in the PDB were built without "
          "/guard:cf or /guard:ehcont")
  endif()
endif()

# --- type_info's initialiser entry ---------------------------------------------------------
# The PDB's public symbols: "`name`" then "addr = SSSS:OOOO".
if(EXISTS "${library_dir}/${library_base}.pdb")
  run(publics "${PDBUTIL}" dump --publics "${library_dir}/${library_base}.pdb")
  foreach(symbol __xc_a __xc_z __corvelle_type_info_registration)
    if(publics MATCHES "`${symbol}`\n *flags = [^,]*, addr = ([0-9]+):([0-9]+)")
      set(section_${symbol} "${CMAKE_MATCH_1}")
      set(offset_${symbol} "${CMAKE_MATCH_2}")
    else()
      set(section_${symbol} "")
    endif()
  endforeach()
  if(section___corvelle_type_info_registration STREQUAL "")
    fault("type_info's entry (__corvelle_type_info_registration, .CRT$XCB) is not in the library")
  elseif(NOT section___xc_a STREQUAL section___corvelle_type_info_registration OR
         NOT section___xc_z STREQUAL section___corvelle_type_info_registration OR
         offset___corvelle_type_info_registration LESS_EQUAL offset___xc_a OR
         offset___corvelle_type_info_registration GREATER_EQUAL offset___xc_z)
    fault("type_info's entry is not between the C++ initialiser table's bounds __xc_a, __xc_z")
  else()
    message(STATUS "type_info's .CRT$XCB entry at "
                   "${section___corvelle_type_info_registration}:"
                   "${offset___corvelle_type_info_registration}, between __xc_a "
                   "(${offset___xc_a}) and __xc_z (${offset___xc_z})")
  endif()
endif()

if(fault_count GREATER 0)
  message(FATAL_ERROR "${library_name}: ${fault_count} fault(s)")
endif()
message(STATUS "${library_name}: version ${FILE_VERSION}, PDB ${library_base}.pdb, CFG, EH "
               "continuation, CET, imports from ${dlls}")
