# The extension core. qv_extension_docs: what needs no Windows (document identifiers and
# addresses, attributes, operation records, the entry guard, the seams); it builds in every
# preset. qv_extension: browser-window discovery, the Agent's window and CExtensionImpl (win64).
qv_library(qv_extension_docs PORTABLE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EntryGuard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentIds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentAddress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OperationRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExtensionSeams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlDetection.cpp
  PUBLIC_LIBS qv_controls qv_dom qv_xpcom qv_manifest qv_tracecore qv_platform)

qv_library(qv_extension WIN32
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BrowserWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AgentWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExtensionImpl.cpp
  PUBLIC_LIBS qv_extension_docs user32 advapi32)
