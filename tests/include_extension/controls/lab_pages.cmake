# Runs the page lab on the fixture pages: `controls` must print the golden controls of each
# page, `match` must match each fixture manifest's login form, `fill` must click the submit
# input of the table login, and bad arguments must end with a usage or error status.
#   -DLAB=qvfflab -DEMULATOR=<launcher or empty> -DFIXTURES=<tests/fixtures>
set(pages table-login iframe-login nested-frames search-and-login change-password mixed-controls)
foreach(page IN LISTS pages)
  execute_process(COMMAND ${EMULATOR} ${LAB} controls ${FIXTURES}/pages/${page}.xml
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "controls ${page}: exit ${rc}: ${err}")
  endif()
  file(READ ${FIXTURES}/controls/${page}.json golden)
  foreach(member controls keyTable passwordFields)
    string(JSON a GET "${out}" ${member})
    string(JSON b GET "${golden}" ${member})
    string(JSON same EQUAL "${a}" "${b}")
    if(NOT same)
      message(FATAL_ERROR "controls ${page}: ${member} differs from the golden file:\n${a}")
    endif()
  endforeach()
  message(STATUS "controls ${page}: as the golden file")
endforeach()

foreach(page table-login iframe-login nested-frames search-and-login)
  execute_process(COMMAND ${EMULATOR} ${LAB} match ${FIXTURES}/pages/${page}.xml ${FIXTURES}/controls/manifests/${page}.xml
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "match ${page}: exit ${rc}: ${err}")
  endif()
  string(JSON matches GET "${out}" forms 0 matches)
  if(NOT matches)
    message(FATAL_ERROR "match ${page}: form 0 does not match:\n${out}")
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${LAB} fill ${FIXTURES}/pages/table-login.xml
  ${FIXTURES}/controls/manifests/table-login.xml ${FIXTURES}/controls/profile-login.json
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fill: exit ${rc}: ${err}")
endif()
# Each of the two writes is followed by its input and change events (two made, two dispatched).
string(JSON status GET "${out}" status)
string(JSON count LENGTH "${out}" actions)
string(JSON last_what GET "${out}" actions 13 what)
string(JSON last_element GET "${out}" actions 13 element)
string(JSON value GET "${out}" actions 7 value)
string(JSON event GET "${out}" actions 10 event)
if(NOT status STREQUAL "0x00000000" OR NOT count EQUAL 14 OR NOT last_what STREQUAL "click" OR
   NOT last_element STREQUAL "#go" OR NOT value STREQUAL "s3cret" OR NOT event STREQUAL "input")
  message(FATAL_ERROR "fill: unexpected result:\n${out}")
endif()

execute_process(COMMAND ${EMULATOR} ${LAB} fill ${FIXTURES}/pages/table-login.xml
  ${FIXTURES}/controls/manifests/table-login.xml ${FIXTURES}/controls/profile-login.json --form 7
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "fill --form 7: expected exit 1, got ${rc}: ${out}${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${LAB} controls ${FIXTURES}/pages/missing.xml
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "controls of a missing page: expected exit 1, got ${rc}")
endif()
execute_process(COMMAND ${EMULATOR} ${LAB} match only-one-argument
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "match with one argument: expected exit 2, got ${rc}")
endif()

# A fill-in that fails still prints what it did, and exits 1 so that a script can tell.
execute_process(COMMAND ${EMULATOR} ${LAB} fill ${FIXTURES}/pages/table-login.xml
  ${FIXTURES}/controls/manifests/search-and-login.xml ${FIXTURES}/controls/profile-login.json
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON status ERROR_VARIABLE json_error GET "${out}" status)
if(NOT rc EQUAL 1 OR NOT status MATCHES "^0x8" OR NOT err MATCHES "fill-in failed with status ${status}")
  message(FATAL_ERROR "failed fill: expected exit 1, a failure status and its message, got ${rc}: ${out}${err}")
endif()

# Options are parsed strictly: anything that is not a form number is refused with exit 2.
foreach(bad IN ITEMS "--form;abc" "--form;-1" "--form;1x" "--form;" "--form;99999999999" "--form;0;--form;0"
                     "--frm;0" "--form")
  execute_process(COMMAND ${EMULATOR} ${LAB} fill ${FIXTURES}/pages/table-login.xml
    ${FIXTURES}/controls/manifests/table-login.xml ${FIXTURES}/controls/profile-login.json ${bad}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^qvfflab fill: [^\n]+\nusage: qvfflab fill" OR NOT out STREQUAL "")
    message(FATAL_ERROR "fill ${bad}: expected exit 2 with a reason and the usage, got ${rc}: ${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${LAB} fill ${FIXTURES}/pages/table-login.xml
  ${FIXTURES}/controls/manifests/table-login.xml ${FIXTURES}/controls/profile-login.json --form 0
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fill --form 0: exit ${rc}: ${err}")
endif()
