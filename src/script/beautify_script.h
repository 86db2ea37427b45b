#pragma once

#include <QString>

// Reformats JavaScript (or JSON) source: four-space indents, one statement per line,
// collapsed braces, at most one empty line kept from a run, strings, template literals,
// regular expressions and comments copied as they stand. Every line break of the result
// is CR LF. Formatting the result again gives the same text.
QString BeautifyScript(const QString& source);
