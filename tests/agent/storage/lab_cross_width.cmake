# Message bodies cross between a 32-bit and a 64-bit process: the 32-bit and the 64-bit page lab
# must read every golden block to the same JSON, and each must write the other's JSON back to
# the golden bytes. A field whose size followed the pointer width would change the bytes.
#   -DLAB=<this width's qvfflab> -DPEER_LAB=<the other width's qvfflab> -DEMULATOR=<launcher>
#   -DBLOCKS=<fixtures/blocks> -DWORK=<scratch dir>
# Says "not built" (the test counts as skipped) when the other width is not built.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${PEER_LAB}")
  message(STATUS "the other width's page lab is not built (${PEER_LAB})")
  return()
endif()

file(MAKE_DIRECTORY ${WORK})
file(GLOB golden ${BLOCKS}/*.bin)
if(NOT golden)
  message(FATAL_ERROR "no golden blocks in ${BLOCKS}")
endif()

function(lab program out_file)
  execute_process(COMMAND ${EMULATOR} ${program} block ${ARGN}
    OUTPUT_FILE ${out_file} ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} block ${ARGN}: exit ${rc}: ${err}")
  endif()
endfunction()

foreach(block IN LISTS golden)
  get_filename_component(name ${block} NAME_WE)
  lab(${LAB} ${WORK}/${name}.this.json decode ${block})
  lab(${PEER_LAB} ${WORK}/${name}.peer.json decode ${block})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${WORK}/${name}.this.json ${WORK}/${name}.peer.json RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${name}: the two widths read the block differently")
  endif()
  lab(${PEER_LAB} ${WORK}/${name}.by-peer.bin encode ${WORK}/${name}.this.json)
  lab(${LAB} ${WORK}/${name}.by-this.bin encode ${WORK}/${name}.peer.json)
  foreach(written by-peer by-this)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      ${block} ${WORK}/${name}.${written}.bin RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      message(FATAL_ERROR "${name}: written ${written} from the other width's JSON, not the golden bytes")
    endif()
  endforeach()
  message(STATUS "${name}: same JSON in both widths, same bytes written back by each")
endforeach()
