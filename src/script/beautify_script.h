#pragma once

#include <QString>

#include <functional>
#include <string_view>

// Reformats JavaScript (or JSON) source: four-space indents, one statement per line,
// collapsed braces, at most one empty line kept from a run, strings, template literals,
// regular expressions and comments copied as they stand. Every line break of the result
// is CR LF. Formatting the result again gives the same text.
//
// Text that is not valid JavaScript gets these promises and no more: the result keeps every
// character other than blanks, in order; its line breaks are CR LF; work and memory stay
// bounded; and a second pass changes nothing. Its layout is whatever the formatter makes of
// it. Where the text shows that it breaks the language's rules (a character that starts no
// token, a literal or comment left open, brackets that do not pair up, a statement's word
// where no statement can start), its result is formatted again until a pass changes it no
// more; one that still changes after a few passes comes back as it stands.
//
// Work and memory stay proportional to the text: a text that nests brackets and statements
// a thousand deep, or whose layout would be many times its own size (deep indents on many
// short lines), comes back as it stands, with only its line breaks made CR LF. formatted,
// when given, tells whether the text was reformatted.
QString BeautifyScript(const QString& source, bool* formatted = nullptr);

namespace beautify {

// BeautifyScript for a caller that writes the result out as it comes: the same text is
// handed to write a piece at a time, in order, without a string of the whole result (for a
// bundle of megabytes, that string's memory cost more than the pieces' writing).
void beautifyScriptTo(const QString& source, const std::function<void(std::u16string_view)>& write,
                      bool* formatted = nullptr);

} // namespace beautify
