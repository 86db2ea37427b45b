#pragma once

#include <QString>

// Reformats JavaScript (or JSON) source: four-space indents, one statement per line,
// collapsed braces, at most one empty line kept from a run, strings, template literals,
// regular expressions and comments copied as they stand. Every line break of the result
// is CR LF. Formatting the result again gives the same text.
//
// Work and memory stay proportional to the text: a text that nests brackets and statements
// a thousand deep, or whose layout would be many times its own size (deep indents on many
// short lines), comes back as it stands, with only its line breaks made CR LF. formatted,
// when given, tells whether the text was reformatted.
QString BeautifyScript(const QString& source, bool* formatted = nullptr);
