#pragma once

#include "script/beautify_lexer_p.h"

#include <string>

// The formatter's option to make a script's escaped characters readable, without Qt: any
// thread.
namespace beautify {

// The text with the \xNN, \uNNNN (a surrogate pair as two) and \u{N...} escapes of its string
// literals ('...' and "...") made the characters they stand for. An escape stays as it is
// where its character would change the literal or break its line: the literal's own quote,
// a backslash, a control character (C0, DEL, C1), U+2028 and U+2029, half of a surrogate
// pair, and a digit right after an escape of digits (it would join that escape). Template
// literals, regular expressions, comments, code and literals left open are copied as they
// stand, so the unescaped literal evaluates to the same string.
std::u16string unescapeStrings(View text);

} // namespace beautify
