# Runs the Windows cleftwise-cli.exe (under Wine) and the Linux cleftwise-cli
# on the sample files, plus one file written here with CRLF line ends, bytes
# of a single-byte code page and a name outside it, with several option sets,
# and fails unless both give the same exit code, the same standard output and
# the same bytes in every output file.
#
#   cmake -DWINE=... -DWINDOWS_CLI=... -DLINUX_CLI=... -DSAMPLES=... -DWORK=... -P this
foreach(var WINE WINDOWS_CLI LINUX_CLI SAMPLES WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${LINUX_CLI}")
  # ctest counts this as skipped (SKIP_RETURN_CODE 77 is not available to -P,
  # so the test matches this line with SKIP_REGULAR_EXPRESSION).
  message("SKIP: no Linux cleftwise-cli at ${LINUX_CLI}; build the Linux tree first")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/in")
file(GLOB samples "${SAMPLES}/*")
file(COPY ${samples} DESTINATION "${WORK}/in")
# CRLF lines, Latin-1 bytes that are not UTF-8, markers split over lines.
string(ASCII 13 cr)
string(ASCII 233 e_acute)
string(ASCII 252 u_umlaut)
file(WRITE "${WORK}/in/café αβ.txt"
  "first l${e_acute}ne${cr}\nkeep <removeme>caf${e_acute} and${cr}\nmore</removeme> end${cr}\n"
  "<removeme>${u_umlaut}</removeme><removeme>x</removeme>${cr}\nlast<removeme> open")
file(GLOB inputs RELATIVE "${WORK}/in" "${WORK}/in/*")
list(SORT inputs)

# Windows paths of the same files: Wine maps the Linux root to drive Z:.
function(windows_path path out)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# One option set per entry, its arguments separated by "|".
set(option_sets
  "--start|<removeme>|--end|</removeme>"
  "--start|<removeme>|--end|</removeme>|--remove-markers"
  "--start|<removeme>|--end|</removeme>|--line-break"
  "--start|<removeme>|--end|</removeme>|--replace|(cut)"
  "--start|<|--end|>|--remove-markers|--replace|.")
set(failures 0)
set(n 0)
foreach(option_set IN LISTS option_sets)
  string(REPLACE "|" ";" options "${option_set}")
  math(EXPR n "${n} + 1")
  set(linux_args "")
  set(windows_args "")
  foreach(name IN LISTS inputs)
    list(APPEND linux_args "${WORK}/in/${name}")
    windows_path("${WORK}/in/${name}" w)
    list(APPEND windows_args "${w}")
  endforeach()
  file(MAKE_DIRECTORY "${WORK}/linux${n}" "${WORK}/windows${n}")
  windows_path("${WORK}/windows${n}" windows_out)
  execute_process(COMMAND "${LINUX_CLI}" ${options} --out "${WORK}/linux${n}" -- ${linux_args}
                  RESULT_VARIABLE linux_code OUTPUT_VARIABLE linux_out ERROR_VARIABLE linux_err)
  execute_process(COMMAND ${WINE} "${WINDOWS_CLI}" ${options} --out "${windows_out}" -- ${windows_args}
                  RESULT_VARIABLE windows_code OUTPUT_VARIABLE windows_out_text
                  ERROR_VARIABLE windows_err)
  if(NOT linux_code STREQUAL windows_code OR NOT linux_out STREQUAL windows_out_text)
    message(SEND_ERROR "options ${options}: Linux gave ${linux_code} [${linux_out}] "
                       "Windows gave ${windows_code} [${windows_out_text}] ${windows_err}")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(name IN LISTS inputs)
    set(a "${WORK}/linux${n}/${name}")
    set(b "${WORK}/windows${n}/${name}")
    if(NOT EXISTS "${a}" OR NOT EXISTS "${b}")
      message(SEND_ERROR "options ${options}: ${name} missing (Linux ${a}, Windows ${b})")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
    if(differ)
      message(SEND_ERROR "options ${options}: ${name} differs")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH inputs count)
message("compared ${count} files under ${n} option sets: ${failures} differences")
