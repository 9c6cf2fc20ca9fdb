# Runs `qvfflab train` on the search-and-login fixture: the logon form alone is trained, with
# the nickname as user name and the password field as password and submit field; --fixed-ids
# prints the same bytes twice, without it the GUIDs are the system's; --title and --url give the
# caption and the address; --xml prints the manifest alone; a bad option is a usage error.
#   -DLAB=qvfflab -DEMULATOR=<launcher or empty> -DFIXTURES=<tests/fixtures>
set(page ${FIXTURES}/pages/search-and-login.xml)

function(train out_var)
  execute_process(COMMAND ${EMULATOR} ${LAB} train ${page} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "train ${ARGN}: exit ${rc}: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(FATAL_ERROR "train: ${what}: got '${got}', want '${want}'")
  endif()
endfunction()

train(first --fixed-ids)
train(second --fixed-ids)
expect("two runs with fixed ids" "${first}" "${second}")
string(JSON user GET "${first}" roles userName control)
string(JSON password GET "${first}" roles password control)
string(JSON submit GET "${first}" roles submit control)
string(JSON caption GET "${first}" caption)
string(JSON count LENGTH "${first}" fields)
string(JSON xml GET "${first}" manifest)
expect("user name" "${user}" "login.nick.nick")
expect("password" "${password}" "login.pass.pass")
expect("submit field" "${submit}" "login.pass.pass")
expect("caption from the page title" "${caption}" "Forum")
expect("fields of the logon form only" "${count}" "2")
foreach(part "id=\"{00000001-0000-0000-0000-000000000000}\"" "created=\"1da3c45 7689c000\"" "names_ext=\""
        "web_murl=\"https://fixtures.test/search-and-login.html\"" "submittype=\"dosubmit\"" "caption=\"Forum\"")
  string(FIND "${xml}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "train: the manifest lacks ${part}:\n${xml}")
  endif()
endforeach()

train(titled --title "  Sign in - Mozilla Firefox" --url https://other.test/login)
string(JSON caption GET "${titled}" caption)
string(JSON address GET "${titled}" address)
expect("caption from --title" "${caption}" "Sign in")
expect("address from --url" "${address}" "https://other.test/login")

train(real)
string(JSON xml GET "${real}" manifest)
string(FIND "${xml}" "{00000001-0000-0000-0000-000000000000}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "train: without --fixed-ids the GUIDs are the system's:\n${xml}")
endif()

train(xml --fixed-ids --xml)
string(FIND "${xml}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest>" at)
expect("--xml prints the manifest alone" "${at}" "0")

execute_process(COMMAND ${EMULATOR} ${LAB} train ${page} --bogus
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect("unknown option" "${rc}" "2")
