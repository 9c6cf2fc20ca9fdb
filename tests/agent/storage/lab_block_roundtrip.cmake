# Runs the page lab over the golden blocks: decode then encode must give back the same bytes,
# and every malformed block must end with exit status 1 and one line on stderr.
#   -DLAB=qvfflab -DEMULATOR=<launcher or empty> -DBLOCKS=<fixtures/blocks> -DWORK=<scratch dir>
# A refused input: exit status 1 and exactly one line on stderr.
function(expect_refused mode input)
  execute_process(COMMAND ${EMULATOR} ${LAB} block ${mode} ${input}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(STRIP "${err}" line)
  if(NOT rc EQUAL 1 OR line STREQUAL "" OR line MATCHES "\n")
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

# JSON the block cannot carry is refused with one line.
file(GLOB refused ${BLOCKS}/json/bad/*.json)
foreach(source IN LISTS refused)
  expect_refused(encode ${source})
endforeach()
