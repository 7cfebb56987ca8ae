# Library resources from a resource script.
#
# corvelle_add_resources(<target> <script>) compiles the script's resources into <target>:
#   Windows: a generated .rc file (named types, numeric ids, language neutral) compiled by
#            windres into an object (llvm-rc into a .res file in the Microsoft-ABI build)
#            linked into the library, so they are real PE resources;
#   ELF:     a generated C++ source holding the bytes in the section ".corvelle_rsrc", kept by the
#            linker, in the format described in platform/kavo/src/resource_section.h.
# Either way a host reads them from the library file without running the library's code.
#
# The script has one resource a line; blank lines and lines starting with '#' are skipped:
#   <TYPE> <id> hex <byte> <byte> ...
# TYPE: 1 to 255 of A-Z, 0-9 and '_', starting with a letter (Windows stores resource type
# names upper-cased, so only upper case is accepted); id: 1 to 65535; at least one byte, each
# two hex digits. A type and id may appear once.
#
# Run as a script (cmake -P) this file does the generation step:
#   -DSCRIPT=<script> -DOUTPUT=<file> -DFORMAT=rc|elf

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  # The little-endian bytes of `value`, `width` of them, as C hex literals.
  function(_corvelle_le_bytes out value width)
    set(bytes "")
    foreach(i RANGE 1 ${width})
      math(EXPR byte "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR value "${value} >> 8")
      list(APPEND bytes ${byte})
    endforeach()
    set(${out} ${bytes} PARENT_SCOPE)
  endfunction()

  file(READ "${SCRIPT}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(line_number 0)
  set(names "")
  set(count 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+hex(([ \t]+[^ \t]+)*)$")
      message(FATAL_ERROR "${SCRIPT}:${line_number}: expected '<TYPE> <id> hex <bytes>'")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(id "${CMAKE_MATCH_2}")
    string(STRIP "${CMAKE_MATCH_3}" byte_text)
    string(LENGTH "${type}" type_length)
    if(NOT type MATCHES "^[A-Z][A-Z0-9_]*$" OR type_length GREATER 255)
      message(FATAL_ERROR "${SCRIPT}:${line_number}: bad type name '${type}'")
    endif()
    if(NOT id MATCHES "^[0-9]+$" OR id LESS 1 OR id GREATER 65535)
      message(FATAL_ERROR "${SCRIPT}:${line_number}: id '${id}' is not 1 to 65535")
    endif()
    math(EXPR id "${id}")  # drops leading zeros
    if("${type}/${id}" IN_LIST names)
      message(FATAL_ERROR "${SCRIPT}:${line_number}: ${type} ${id} appears twice")
    endif()
    list(APPEND names "${type}/${id}")
    string(REGEX REPLACE "[ \t]+" ";" bytes "${byte_text}")
    foreach(byte IN LISTS bytes)
      if(NOT byte MATCHES "^[0-9A-Fa-f][0-9A-Fa-f]$")
        message(FATAL_ERROR "${SCRIPT}:${line_number}: '${byte}' is not a byte in hex")
      endif()
    endforeach()
    if(bytes STREQUAL "")
      message(FATAL_ERROR "${SCRIPT}:${line_number}: ${type} ${id} has no bytes")
    endif()
    set(type_${count} "${type}")
    set(id_${count} "${id}")
    set(bytes_${count} "${bytes}")
    math(EXPR count "${count} + 1")
  endforeach()

  get_filename_component(script_name "${SCRIPT}" NAME)
  set(banner "Generated from ${script_name} by CorvelleResources.cmake; edit the script instead.")
  if(FORMAT STREQUAL "rc")
    set(out "/* ${banner} */\nLANGUAGE 0, 0\n")
    math(EXPR last "${count} - 1")
    if(count GREATER 0)
      foreach(i RANGE 0 ${last})
        # The bytes as one string of octal escapes: windres adds no 0 to raw-data strings, and
        # a string holds an odd count of bytes, which 16-bit words cannot.
        # 16 bytes to a string, the strings joined by commas.
        set(data "")
        set(column 0)
        foreach(byte IN LISTS bytes_${i})
          if(column EQUAL 16)
            string(APPEND data "\",\n  \"")
            set(column 0)
          endif()
          math(EXPR value "0x${byte}")
          math(EXPR d2 "${value} / 64")
          math(EXPR d1 "(${value} / 8) % 8")
          math(EXPR d0 "${value} % 8")
          string(APPEND data "\\${d2}${d1}${d0}")
          math(EXPR column "${column} + 1")
        endforeach()
        string(APPEND out "${id_${i}} ${type_${i}}\nBEGIN\n  \"${data}\"\nEND\n")
      endforeach()
    endif()
  elseif(FORMAT STREQUAL "elf")
    # "KVRSRC01", then the count; see platform/kavo/src/resource_section.h.
    set(section 0x4b 0x56 0x52 0x53 0x52 0x43 0x30 0x31)
    _corvelle_le_bytes(count_bytes ${count} 4)
    list(APPEND section ${count_bytes})
    math(EXPR last "${count} - 1")
    if(count GREATER 0)
      foreach(i RANGE 0 ${last})
        string(LENGTH "${type_${i}}" name_length)
        _corvelle_le_bytes(field ${name_length} 2)
        list(APPEND section ${field})
        string(HEX "${type_${i}}" name_hex)
        string(REGEX MATCHALL ".." name_bytes "${name_hex}")
        foreach(byte IN LISTS name_bytes)
          list(APPEND section "0x${byte}")
        endforeach()
        _corvelle_le_bytes(field ${id_${i}} 4)
        list(APPEND section ${field})
        list(LENGTH bytes_${i} size)
        _corvelle_le_bytes(field ${size} 4)
        list(APPEND section ${field})
        foreach(byte IN LISTS bytes_${i})
          string(TOLOWER "${byte}" byte)
          list(APPEND section "0x${byte}")
        endforeach()
      endforeach()
    endif()
    string(REPLACE ";" ", " initialiser "${section}")
    string(CONCAT out "// ${banner}\n"
            "// The library's resources in its \".corvelle_rsrc\" section, read from the file by the\n"
            "// host; `used` (and `retain` where the toolchain has it) keeps the linker from dropping\n"
            "// the bytes, which no code refers to.\n"
            "#if defined(__has_attribute)\n#if __has_attribute(retain)\n"
            "#define CORVELLE_RSRC_RETAIN , retain\n#endif\n#endif\n"
            "#ifndef CORVELLE_RSRC_RETAIN\n#define CORVELLE_RSRC_RETAIN\n#endif\n"
            "__attribute__((used CORVELLE_RSRC_RETAIN, section(\".corvelle_rsrc\"), aligned(1)))\n"
            "static const unsigned char kCorvelleResources[] = {${initialiser}};\n")
  else()
    message(FATAL_ERROR "FORMAT must be rc or elf, not '${FORMAT}'")
  endif()
  file(WRITE "${OUTPUT}" "${out}")
  return()
endif()

set(CORVELLE_RESOURCES_MODULE "${CMAKE_CURRENT_LIST_FILE}")

# The command that compiles the resource file `rc` into `compiled` (a .res file for lld-link in
# the Microsoft-ABI build, a COFF object from windres otherwise), in <out>.
function(corvelle_resource_compile_command out rc compiled)
  if(MSVC)
    # Code page 1252 lets the escapes of bytes above 127 through unchanged. "--" ends the
    # options: on a Unix build machine llvm-rc reads an absolute path that starts with the
    # letter of one of its slash options as that option (/data/... as /D, /usr/... as /U).
    set(command ${CMAKE_RC_COMPILER} /nologo /C 1252 /fo ${compiled} -- ${rc})
  else()
    set(command ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${compiled})
  endif()
  set(${out} ${command} PARENT_SCOPE)
endfunction()

# Compiles the resource file <base>.rc and links what comes out into <target> (lld-link takes
# llvm-rc's .res file as it is; windres's output is an object file).
function(corvelle_link_compiled_resources target base comment)
  if(MSVC)
    set(compiled "${base}.res")
  else()
    set(compiled "${base}.res.obj")
  endif()
  corvelle_resource_compile_command(compile "${base}.rc" "${compiled}")
  add_custom_command(
    OUTPUT "${compiled}"
    COMMAND ${compile}
    DEPENDS "${base}.rc"
    COMMENT "${comment}" VERBATIM)
  set_source_files_properties("${compiled}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${compiled}")
endfunction()

function(corvelle_add_resources target script)
  get_filename_component(script "${script}" ABSOLUTE)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  if(WIN32)
    if(NOT CMAKE_RC_COMPILER)
      find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres windres REQUIRED)
    endif()
    add_custom_command(
      OUTPUT "${base}.rc"
      COMMAND ${CMAKE_COMMAND} -DSCRIPT=${script} -DOUTPUT=${base}.rc -DFORMAT=rc
              -P ${CORVELLE_RESOURCES_MODULE}
      DEPENDS "${script}" "${CORVELLE_RESOURCES_MODULE}"
      COMMENT "Generating the resource file of ${target}" VERBATIM)
    corvelle_link_compiled_resources(${target} "${base}" "Compiling the resources of ${target}")
  else()
    add_custom_command(
      OUTPUT "${base}.cpp"
      COMMAND ${CMAKE_COMMAND} -DSCRIPT=${script} -DOUTPUT=${base}.cpp -DFORMAT=elf
              -P ${CORVELLE_RESOURCES_MODULE}
      DEPENDS "${script}" "${CORVELLE_RESOURCES_MODULE}"
      COMMENT "Generating the resource section of ${target}" VERBATIM)
    target_sources(${target} PRIVATE "${base}.cpp")
  endif()
endfunction()

# The project's version in the four parts of a Windows file version, "0.1.0.0" for 0.1.0, in <out>.
function(corvelle_file_version out)
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
            ${PROJECT_VERSION_TWEAK})
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "." dotted)
  set(${out} "${dotted}" PARENT_SCOPE)
endfunction()

# corvelle_add_version_resource(<target> <file name> <description>) gives a Windows <target> the
# version resource (VERSIONINFO) that Explorer's Details tab, a host's plug-in list and crash
# reports read: file and product version from project(), the product name, <description> and
# <file name> as the original file name. The ELF build has no such resource and gets nothing.
function(corvelle_add_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  set(VERSION_FILE_NAME "${file_name}")
  set(VERSION_DESCRIPTION "${description}")
  get_filename_component(VERSION_INTERNAL_NAME "${file_name}" NAME_WE)
  if(file_name MATCHES "\\.dll$")
    set(VERSION_FILE_TYPE 0x2)  # VFT_DLL
  else()
    set(VERSION_FILE_TYPE 0x1)  # VFT_APP
  endif()
  corvelle_file_version(dotted)
  string(REPLACE "." "," VERSION_COMMAS "${dotted}")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_version")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/corvelle_version.rc.in" "${base}.rc" @ONLY)
  corvelle_link_compiled_resources(${target} "${base}" "Compiling the version resource of ${target}")
endfunction()
