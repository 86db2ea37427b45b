#include "script/beautify_lexer_p.h"
#include "script/beautify_properties_p.h"
#include "script/beautify_script.h"
#include "script/string_unescape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The tokens a stream gives, every field of them, comments included, up to its end token.
std::vector<beautify::Token> streamed(std::u16string_view text, bool ahead, bool* irregular)
{
    beautify::TokenStream stream(text, ahead);
    std::vector<beautify::Token> out;
    for (;;) {
        const beautify::Token t = stream.next();
        for (std::int32_t k = t.commentsBegin; k < t.commentsEnd; ++k)
            out.push_back(stream.comments().at(k));
        out.push_back(t);
        if (t.type == beautify::TokenType::Eof)
            break;
    }
    out.push_back(stream.next());
    *irregular = stream.irregular();
    return out;
}

bool sameToken(const beautify::Token& a, const beautify::Token& b)
{
    return a.type == b.type && a.key == b.key && a.pos == b.pos && a.len == b.len && a.newlines == b.newlines
           && a.wsLen == b.wsLen && a.commentsBegin == b.commentsBegin && a.commentsEnd == b.commentsEnd
           && a.lineEnd == b.lineEnd && a.afterCondition == b.afterCondition && a.takesOperand == b.takesOperand;
}

} // namespace

// Any text, JavaScript or not, must come out with every non-blank character in order, CR LF
// line breaks only, and unchanged by a second pass; the check is the tests' own. The result
// written a piece at a time (as lanzhou-cli writes it) must be the same text, and string
// literals unescaped once stay as they are when unescaped again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool formatted = false;
    const QString result = BeautifyScript(input, &formatted);
    const QString failure = beautify::beautifyPropertyFailure(input, result);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "beautify_fuzz: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    QString written;
    bool writtenFormatted = !formatted;
    beautify::beautifyScriptTo(
        input,
        [&written](std::u16string_view piece) { written.append(QStringView(piece.data(), qsizetype(piece.size()))); },
        &writtenFormatted);
    if (written != result || writtenFormatted != formatted) {
        std::fprintf(stderr, "beautify_fuzz: the result written in pieces differs\n");
        std::abort();
    }
    // A long text is split into tokens on a thread ahead of the formatter: the same tokens.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(input.constData()), std::size_t(input.size()));
    bool plainIrregular = false;
    bool aheadIrregular = false;
    const std::vector<beautify::Token> plain = streamed(view, false, &plainIrregular);
    const std::vector<beautify::Token> ahead = streamed(view, true, &aheadIrregular);
    if (plainIrregular != aheadIrregular
        || !std::equal(plain.begin(), plain.end(), ahead.begin(), ahead.end(), sameToken)) {
        std::fprintf(stderr, "beautify_fuzz: the tokens split ahead differ\n");
        std::abort();
    }
    // Unescaping string literals makes no new escape: a second time changes nothing.
    const std::u16string once = beautify::unescapeStrings(view);
    if (beautify::unescapeStrings(once) != once) {
        std::fprintf(stderr, "beautify_fuzz: unescaping a second time changes the text\n");
        std::abort();
    }
    return 0;
}
