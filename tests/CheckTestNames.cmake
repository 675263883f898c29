# Fails when a test name carries bytes: a parameterized case without a name generator and a PrintTo
# is listed as ".../80-byte object <10-AD ...>", which differs on every run and breaks `ctest -R`.
# Run by CTest: cmake -DTESTS=<selvy_tests> -DBUILD_DIR=<build folder> -P CheckTestNames.cmake
foreach(var TESTS BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTestNames.cmake needs -D${var}=...")
  endif()
endforeach()

set(bad_patterns "[0-9]+-byte object" "<[0-9A-F][0-9A-F](-[0-9A-F][0-9A-F])+")
set(faults)

# Adds "<source>: <name>" to the faults when the name shows printed bytes.
function(note_bytes source name)
  foreach(pattern IN LISTS bad_patterns)
    if(name MATCHES "${pattern}")
      set(faults ${faults} "${source}: ${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Every name GoogleTest lists, with the value printed after '#' for parameterized cases.
execute_process(COMMAND ${TESTS} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TESTS} --gtest_list_tests failed (${rc}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  note_bytes(gtest "${line}")
endforeach()

# Every name CTest knows: besides bytes, a name must hold no blank and no '#', since CTest would
# otherwise have copied a printed value into it.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N WORKING_DIRECTORY ${BUILD_DIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${rc}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # CTest marks a test GoogleTest keeps switched off; the mark is not part of its name.
  string(REGEX REPLACE " \\(Disabled\\)$" "" name "${name}")
  math(EXPR count "${count} + 1")
  if(name MATCHES "[ #]")
    list(APPEND faults "ctest: ${name}")
    continue()
  endif()
  note_bytes(ctest "${name}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N in ${BUILD_DIR} listed no tests")
endif()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "Test names with bytes or printed values:\n  ${shown}\n"
    "Give the parameterized suite a name generator (test::LabelName in support/ParamNames.h) and a "
    "PrintTo for its case type.")
endif()
message(STATUS "${count} test names, none with bytes")
