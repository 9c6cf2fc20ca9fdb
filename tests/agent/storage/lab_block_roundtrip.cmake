# Runs the page lab over the golden blocks: decode then encode must give back the same bytes,
# and every malformed block must end with exit status 1 and one line on stderr.
#   -DLAB=qvfflab -DEMULATOR=<launcher or empty> -DBLOCKS=<fixtures/blocks> -DWORK=<scratch dir>
# A refused input: exit status 1 and exactly one line on stderr.
function(expect_refused mode input)
  execute_process(COMMAND ${EMULATOR} ${LAB} block ${mode} ${input}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(STRIP "${err}" line)
  if(NOT rc EQUAL 1 OR line STREQUAL "" OR line MATCHES "\n" OR NOT out STREQUAL "")
    message(FATAL_ERROR "${input}: expected exit 1 and one error line, got ${rc}: ${err}")
  endif()
  message(STATUS "${input}: ${line}")
endfunction()

file(MAKE_DIRECTORY ${WORK})
file(GLOB golden ${BLOCKS}/*.bin)
list(LENGTH golden count)
if(count EQUAL 0)
  message(FATAL_ERROR "no golden blocks in ${BLOCKS}")
endif()
foreach(block IN LISTS golden)
  get_filename_component(name ${block} NAME_WE)
  execute_process(COMMAND ${EMULATOR} ${LAB} block decode ${block}
    OUTPUT_FILE ${WORK}/${name}.json ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "decode ${name}: exit ${rc}: ${err}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${LAB} block encode ${WORK}/${name}.json
    OUTPUT_FILE ${WORK}/${name}.bin ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "encode ${name}: exit ${rc}: ${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${block} ${WORK}/${name}.bin RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${name}: decode then encode changed the bytes")
  endif()
  message(STATUS "${name}: same bytes after decode and encode")
endforeach()

file(GLOB malformed ${BLOCKS}/malformed/*)
foreach(block IN LISTS malformed)
  expect_refused(decode ${block})
endforeach()

# Hand-written JSON in readable forms encodes to the golden block of the same name, in the
# order the format demands whatever order the entries are written in.
file(GLOB readable ${BLOCKS}/json/*.json)
foreach(source IN LISTS readable)
  get_filename_component(name ${source} NAME_WE)
  execute_process(COMMAND ${EMULATOR} ${LAB} block encode ${source}
    OUTPUT_FILE ${WORK}/${name}.readable.bin ERROR_VARIABLE err RESULT_VARIABLE rc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BLOCKS}/${name}.bin ${WORK}/${name}.readable.bin
    RESULT_VARIABLE same)
  if(NOT rc EQUAL 0 OR NOT same EQUAL 0)
    message(FATAL_ERROR "${source}: exit ${rc} ${err}, not the bytes of ${name}.bin")
  endif()
endforeach()

# JSON the block cannot carry is refused with one line, and nothing is written: among them
# numbers that do not fit where they go (beyond 32 bits, fractions, a kind or version out of
# range), which must never be converted.
file(GLOB refused ${BLOCKS}/json/bad/*.json)
foreach(source IN LISTS refused)
  expect_refused(encode ${source})
endforeach()

# The readable integer forms that do fit: either reading of 32 bits, and an integral float.
file(WRITE ${WORK}/ints.json [=[{"root": {"type": "section", "entries": [
  {"name": "a", "type": "value", "kind": 1, "int": -2147483648},
  {"name": "b", "type": "value", "kind": 1, "int": 4294967295},
  {"name": "c", "type": "value", "kind": 1.0, "int": 7.0}]}}]=])
execute_process(COMMAND ${EMULATOR} ${LAB} block encode ${WORK}/ints.json
  OUTPUT_FILE ${WORK}/ints.bin ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${WORK}/ints.bin ints HEX)
if(NOT rc EQUAL 0 OR NOT ints STREQUAL "a2494df3d91e9f8801010c6100020110000000806200020110ffffffff630002011007000000")
  message(FATAL_ERROR "ints.json: exit ${rc} ${err}, bytes ${ints}")
endif()
