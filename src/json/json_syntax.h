#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// A check of JSON text against the grammar the engine's JSON.parse accepts (ECMA-404: one
// value between blanks, where blanks are space, tab, CR and LF), without the engine. The
// engine only says that a text failed; this says where, and it tells the parser of big
// documents where each large object or array begins and ends, so that they can be handed to
// the engine a piece at a time.
enum class JsonSyntaxProblem {
    None,
    UnexpectedCharacter, // at offset: a character the grammar does not allow there
    UnexpectedEnd, // the text ended inside a value (offset is the text's length)
    Stopped, // the progress callback asked to stop
};

// An object or array: the offsets of its opening and of its closing bracket.
struct JsonSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct JsonSyntaxOptions {
    qsizetype spanMinimum = 0; // collect every object and array at least this long; 0 for none
    // Called every few hundred thousand characters with the offset reached; false stops.
    std::function<bool(qsizetype done)> progress;
};

struct JsonSyntaxResult {
    JsonSyntaxProblem problem = JsonSyntaxProblem::None;
    qsizetype offset = 0; // where the problem is
    int depth = 0; // the deepest nesting met (1 for a flat array)
    qsizetype valueBegin = -1; // where the top-level value starts
    std::vector<JsonSpan> spans; // the collected spans, ordered by begin
    bool ok() const { return problem == JsonSyntaxProblem::None; }
};

JsonSyntaxResult checkJsonSyntax(QStringView text, const JsonSyntaxOptions& options = {});
// The same for UTF-8 text; offsets count bytes.
JsonSyntaxResult checkJsonSyntax(QByteArrayView utf8, const JsonSyntaxOptions& options = {});

// The 1-based line and column of an offset; CR LF, CR and LF each end a line, and a
// surrogate pair is one column.
struct JsonTextPlace {
    int line = 1;
    int column = 1;
};
JsonTextPlace jsonTextPlace(QStringView text, qsizetype offset);
JsonTextPlace jsonTextPlace(QByteArrayView utf8, qsizetype offset);

// JSON's blanks.
inline bool isJsonBlank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The end (one past the last character) of the JSON value that starts at begin, in a text
// already found valid; for a string, the offset after its closing quote.
qsizetype jsonValueEnd(QStringView text, qsizetype begin);
qsizetype jsonValueEnd(QByteArrayView utf8, qsizetype begin);

// The numbers of a JSON text that the engine would write otherwise than the text does (more
// digits than a double holds, an exponent, a fraction ending in 0, -0, a size the engine
// writes with an exponent), each with where it is held, as a JSON array: per number an array
// of the steps from the top-level value (member names as JSON strings, indexes) and then the
// number's text as a string. Empty when there is none; other numbers read back as written.
// Of two members of one name only the later counts. The text is valid JSON or the list is
// of no use (the engine refuses the text then).
QString jsonNumbersWrittenOtherwise(QStringView text);
