# Runs `qvfflab recognize` on the table login: recognized on its own address, refused when the
# page comes over http or from another owner's domain, and a usage error without a manifest. The
# saved HTML of the page, read without a layout, is recognized too where the lab reads HTML (HTML
# ON), and refused with a message where it does not.
# With --lookup the manifests come from a lookup table image built from a folder, as the
# component finds them through the Agent's table: the page's own manifest is found for its
# address, and nothing for another site's.
#   -DLAB=qvfflab -DEMULATOR=<launcher or empty> -DFIXTURES=<tests/fixtures> -DHTML=ON|OFF
#   -DWORK=<a scratch folder>
set(page ${FIXTURES}/pages/table-login.xml)
set(manifest ${FIXTURES}/recognition/table-login-checked.xml)

set(source --manifest ${manifest})
function(recognize expect_recognized expect_kind)
  execute_process(COMMAND ${EMULATOR} ${LAB} recognize ${page} ${source} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "recognize ${ARGN}: exit ${rc}: ${err}")
  endif()
  string(JSON recognized GET "${out}" isRecognized)
  string(JSON count LENGTH "${out}" recognized)
  string(JSON kind GET "${out}" candidates 0 urlMatch)
  string(JSON sequence GET "${out}" candidates 0 sequence)
  string(JSON layout GET "${out}" layout)
  if(NOT recognized STREQUAL expect_recognized OR NOT kind EQUAL expect_kind OR NOT sequence STREQUAL "0x7156"
     OR NOT layout STREQUAL expect_layout)
    message(FATAL_ERROR "recognize ${ARGN}: expected recognized=${expect_recognized} kind ${expect_kind}:\n${out}")
  endif()
  if(expect_recognized AND NOT count EQUAL 1)
    message(FATAL_ERROR "recognize ${ARGN}: expected one recognized form:\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  message(STATUS "recognize ${ARGN}: recognized=${recognized}, kind ${kind}")
endfunction()

set(expect_layout ON)
recognize(ON 3)
string(JSON word GET "${last_output}" recognized 0 optionWord)
string(JSON text GET "${last_output}" recognized 0 optionText)
string(JSON show GET "${last_output}" feedback show)
string(JSON mode GET "${last_output}" feedback mode)
string(JSON passwords GET "${last_output}" controlSummary passwordControls)
if(NOT word STREQUAL "0x3648" OR NOT text STREQUAL "zekmani|automa|urlExact|content|moreflds" OR NOT show
   OR NOT mode EQUAL 0 OR NOT passwords EQUAL 1)
  message(FATAL_ERROR "recognize: unexpected winner or feedback:\n${last_output}")
endif()
recognize(ON 5 --url https://members.fixtures.test/table-login.html)
recognize(OFF 2 --url http://fixtures.test/table-login.html)
recognize(OFF 2 --url https://fixtures.test.evil.test/table-login.html)

# The same page, its manifest found through a lookup table image.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/manifests)
file(COPY ${manifest} DESTINATION ${WORK}/manifests)
execute_process(COMMAND ${EMULATOR} ${LAB} lookup build ${WORK}/manifests ${WORK}/table.img
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lookup build: exit ${rc}: ${err}")
endif()
set(source --lookup ${WORK}/table.img)
recognize(ON 3)
string(JSON loaded LENGTH "${last_output}" loaded)
if(NOT loaded EQUAL 1)
  message(FATAL_ERROR "recognize --lookup: expected the one manifest of the site:\n${last_output}")
endif()
execute_process(COMMAND ${EMULATOR} ${LAB} recognize ${page} ${source} --url https://other.test/table-login.html
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON loaded LENGTH "${out}" loaded)
string(JSON recognized GET "${out}" isRecognized)
if(NOT rc EQUAL 0 OR NOT loaded EQUAL 0 OR recognized)
  message(FATAL_ERROR "recognize --lookup for another site: expected nothing loaded (${rc}): ${out} ${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${LAB} recognize ${page} ${source} --manifest ${manifest}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "recognize with both --lookup and --manifest: expected exit 2, got ${rc}")
endif()
set(source --manifest ${manifest})

set(page ${FIXTURES}/pages/table-login.html)
set(expect_layout OFF)
if(HTML)
  recognize(ON 3 --url https://fixtures.test/table-login.html)
  recognize(OFF 2 --url http://fixtures.test/table-login.html)
else()
  execute_process(COMMAND ${EMULATOR} ${LAB} recognize ${page} --manifest ${manifest}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "native build")
    message(FATAL_ERROR "recognize on HTML without the importer: expected exit 1 and a reason, got ${rc}: ${err}")
  endif()
endif()

execute_process(COMMAND ${EMULATOR} ${LAB} recognize ${page}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "recognize without a manifest: expected exit 2, got ${rc}")
endif()
