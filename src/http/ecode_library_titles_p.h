#pragma once

#include <QString>

// The support libraries the Easy Language IDE knows by file name, with the Chinese title it
// shows for each: one text of "name=title" entries separated by "|".
QString ecodeLibraryTitleText();
