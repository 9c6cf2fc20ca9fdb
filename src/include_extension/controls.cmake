# The page controls: control model and keys, labels, collection across frames, fill-in and
# submit (portable: logic over the DOM interfaces).
qv_library(qv_controls PORTABLE
  SOURCES
    ControlKind.cpp
    ControlKey.cpp
    Control.cpp
    Labels.cpp
    Controls.cpp
    FillIn.cpp
    SecureWipe.cpp
  LIBS qv_platform
  PUBLIC_LIBS qv_dom qv_manifest qv_tracecore)
