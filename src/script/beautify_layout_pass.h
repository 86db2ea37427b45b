#pragma once

#include "script/beautify_lexer_p.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The beautifier's formatter without Qt: one pass of it over a text, whose layout is then
// written out or copied. BeautifyScript (beautify_script.h) builds on it with Qt's strings;
// the command line's fast module uses it as it stands.
namespace beautify {

// Every line break of text made a line feed, for which the layout writes CR LF: text without
// a carriage return is given back as it stands, other text as storage, filled here.
View withLineFeeds(View text, std::u16string* storage);

// One pass of the formatter over text with line feeds only.
class LayoutPass {
public:
    explicit LayoutPass(View src);
    ~LayoutPass();
    LayoutPass(const LayoutPass&) = delete;
    LayoutPass& operator=(const LayoutPass&) = delete;

    // False when the text nests too deeply or its layout would be too large: there is then
    // no layout to write.
    bool laidOut() const { return m_laidOut; }
    // The text broke a rule of the language that the tokenizer or the formatter saw; its
    // layout is then checked by formatting it again.
    bool irregular() const { return m_irregular; }

    // The layout's length in characters.
    std::size_t size() const { return m_size; }
    // The layout copied to out, which has room for size() characters.
    void copyTo(char16_t* out) const;
    // The layout handed to write a piece at a time, in order (no piece ends between the two
    // halves of a surrogate pair), without building the whole.
    void write(const std::function<void(View)>& write) const;

private:
    struct Run;

    std::unique_ptr<Run> m_run;
    std::size_t m_size = 0;
    bool m_laidOut = false;
    bool m_irregular = false;
};

} // namespace beautify
