# Checks the resource script generator of cmake/CorvelleResources.cmake: a good script gives the
# expected section bytes and Windows resource lines, and each malformed script is refused with
# the line it is on. Run with -DMODULE=<CorvelleResources.cmake> -DWORK=<scratch folder>.
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")

# Runs the generator on `text`; sets <prefix>_rc, <prefix>_out (the generated file) and
# <prefix>_err (its messages).
function(generate prefix format text)
  file(WRITE "${WORK}/script.resources" "${text}")
  file(REMOVE "${WORK}/out")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSCRIPT=${WORK}/script.resources -DOUTPUT=${WORK}/out
                          -DFORMAT=${format} -P ${MODULE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(out "")
  if(EXISTS "${WORK}/out")
    file(READ "${WORK}/out" out)
  endif()
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

# Reports `message` as an error unless `condition` (an if() expression in a string) holds.
function(expect condition message)
  cmake_language(EVAL CODE "if(NOT (${condition}))\n message(SEND_ERROR \"\${message}\")\nendif()")
endfunction()

# A good script: comments, blank lines, CRLF line ends, an id with a leading zero, one byte.
set(good "# comment\r\n\r\nAB_1 0042 hex 00 ff 7A\r\n  TEXT 7 hex 41  \r\n")
generate(elf elf "${good}")
expect("elf_rc EQUAL 0" "the good script failed: ${elf_err}")
# "KVRSRC01", count 2; "AB_1" 42 (3 bytes); "TEXT" 7 (1 byte).
set(section "0x4b, 0x56, 0x52, 0x53, 0x52, 0x43, 0x30, 0x31, 0x2, 0x0, 0x0, 0x0, "
            "0x4, 0x0, 0x41, 0x42, 0x5f, 0x31, 0x2a, 0x0, 0x0, 0x0, 0x3, 0x0, 0x0, 0x0, "
            "0x00, 0xff, 0x7a, "
            "0x4, 0x0, 0x54, 0x45, 0x58, 0x54, 0x7, 0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x0, 0x41}")
string(CONCAT section ${section})
string(FIND "${elf_out}" "{${section}" at)
expect("NOT at EQUAL -1" "unexpected section bytes in:\n${elf_out}")
string(FIND "${elf_out}" "section(\".corvelle_rsrc\")" at)
expect("NOT at EQUAL -1" "no section attribute in:\n${elf_out}")

generate(rc rc "${good}")
expect("rc_rc EQUAL 0" "the good script failed for rc: ${rc_err}")
foreach(line "LANGUAGE 0, 0" "42 AB_1\nBEGIN\n  \"\\000\\377\\172\"\nEND"
             "7 TEXT\nBEGIN\n  \"\\101\"\nEND")
  string(FIND "${rc_out}" "${line}" at)
  expect("NOT at EQUAL -1" "no '${line}' in:\n${rc_out}")
endforeach()

# 17 bytes: two strings in the Windows resource file.
generate(long rc "LONG 1 hex 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n")
string(FIND "${long_out}" "\\016\\017\",\n  \"\\020\"" at)
expect("NOT at EQUAL -1" "17 bytes not split after 16 in:\n${long_out}")

# Malformed scripts: each must fail and name its line (the bad line is line 2).
set(bad_lines
  "TEXT 7 41"             # no "hex"
  "text 7 hex 41"         # lower case type
  "1TEXT 7 hex 41"        # type starting with a digit
  "TE-XT 7 hex 41"        # character outside the type alphabet
  "TEXT 0 hex 41"         # id 0
  "TEXT 65536 hex 41"     # id beyond 16 bits
  "TEXT -1 hex 41"        # negative id
  "TEXT x hex 41"         # id not a number
  "TEXT 7 hex"            # no bytes
  "TEXT 7 hex 4"          # half a byte
  "TEXT 7 hex 411"        # three digits
  "TEXT 7 hex G1"         # not hex
  "IMPT 1000 hex 00"      # the same type and id again
)
foreach(line IN LISTS bad_lines)
  foreach(format elf rc)
    generate(bad ${format} "IMPT 1000 hex 00\n${line}\n")
    expect("NOT bad_rc EQUAL 0" "'${line}' was accepted (${format})")
    string(FIND "${bad_err}" "script.resources:2:" at)
    expect("NOT at EQUAL -1" "'${line}' refused without its line number: ${bad_err}")
  endforeach()
endforeach()

generate(format wasm "TEXT 7 hex 41\n")
expect("NOT format_rc EQUAL 0" "an unknown FORMAT was accepted")
