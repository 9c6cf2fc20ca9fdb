// Trace lines can carry a level: a colour marker at the start of the text that the console
// output turns into the line's colour and the file output keeps as written.
//
//   QV_TRACE(QV_LEVEL(09) "APP: %s", path);
#pragma once

#define QV_LEVEL(hh) "'`I" #hh "`'"
