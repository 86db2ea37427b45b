#pragma once

#include "base/huge_pages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

// The beautifier's output: lines of text pieces, each line with its indent kept apart from
// its text, because closing a one-line statement takes back the extra indent it gave to the
// lines inside it. The lines become one text with CR LF breaks at the end.

namespace beautify {

class Output {
public:
    using View = std::u16string_view;

    struct Line {
        std::int32_t start = 0; // the line's text begins here in m_text; it runs to the next line's start
        std::int32_t items = 0; // pieces written on the line; 0 means the line is empty
        std::int32_t lastItem = -1; // where the last piece starts, -1 when unknown
        std::int32_t indent = 0; // -1: written flush left (raw lines of a comment)
        std::int32_t align = 0;
        std::int32_t lineFeeds = 0; // line feeds inside the line's text (template literals)
    };

    Output(View baseIndent, std::size_t expected);

    bool spaceBefore = false;

    std::int32_t lineCount() const { return std::int32_t(m_lines.size()); }
    Line& current() { return m_lines.back(); }
    bool justAddedNewline() const { return m_lines.back().items == 0; }
    bool isEmpty() const { return m_lines.size() == 1 && m_lines[0].items == 0; }
    bool justAddedBlankline() const
    {
        return isEmpty() || (m_lines.back().items == 0 && m_lines.size() > 1 && m_lines[m_lines.size() - 2].items == 0);
    }

    bool addNewLine(bool force)
    {
        if (isEmpty() || (!force && justAddedNewline()))
            return false;
        Line line;
        line.start = std::int32_t(m_size);
        line.indent = m_nextIndent;
        line.align = m_nextAlign;
        m_lines.push_back(line);
        return true;
    }

    bool setIndent(std::int32_t indent, std::int32_t align)
    {
        m_nextIndent = indent;
        m_nextAlign = align;
        if (m_lines.size() > 1) {
            setLineIndent(indent, align);
            return true;
        }
        setLineIndent(0, 0);
        return false;
    }

    void setLineIndent(std::int32_t indent, std::int32_t align)
    {
        Line& line = m_lines.back();
        if (line.items == 0) {
            line.indent = indent;
            line.align = align;
        }
    }

    void addToken(View text)
    {
        if (spaceBefore && !justAddedNewline())
            pushItem(View(u" ", 1));
        pushItem(text);
        spaceBefore = false;
    }

    // Notes the line feeds of a piece just written, which the result writes as CR LF.
    void countLineFeeds(View text)
    {
        const auto n = std::int32_t(std::count(text.begin(), text.end(), u'\n'));
        m_lines.back().lineFeeds += n;
        m_lineFeeds += n;
    }

    bool lastItemIs(View text) const
    {
        const Line& line = m_lines.back();
        if (line.items == 0 || line.lastItem < 0)
            return false;
        return View(m_data + line.lastItem, std::size_t(m_size - line.lastItem)) == text;
    }

    void removeIndent(std::int32_t from);

    void trim(bool eatNewlines)
    {
        trimLine();
        while (eatNewlines && m_lines.size() > 1 && m_lines.back().items == 0) {
            m_lines.pop_back();
            trimLine();
        }
    }

    // The length of the text the lines make with their indents and CR LF breaks; the line
    // breaks at the end are dropped first.
    std::ptrdiff_t finish();

    // The text of finish() copied to out, which has room for all of it.
    void copyTo(char16_t* out) const;

    // The text of finish(), handed to write a piece at a time, in order (no piece ends
    // between the two halves of a surrogate pair), without building the whole.
    void write(const std::function<void(View)>& write) const;

private:
    void pushItem(View text)
    {
        Line& line = m_lines.back();
        line.lastItem = std::int32_t(m_size);
        const std::ptrdiff_t n = std::ptrdiff_t(text.size());
        if (std::size_t(m_size + n) > m_text.size())
            grow(std::max(std::size_t(m_size + n), m_text.size() + m_text.size() / 2));
        // Most pieces are a character or a few: a call of memcpy would cost more than the copy.
        if (n <= 8) {
            for (std::ptrdiff_t k = 0; k < n; ++k)
                m_data[m_size + k] = text[std::size_t(k)];
        } else {
            std::memcpy(m_data + m_size, text.data(), std::size_t(n) * sizeof(char16_t));
        }
        m_size += n;
        ++line.items;
    }

    void trimLine()
    {
        Line& line = m_lines.back();
        while (line.items > 0 && line.lastItem >= 0 && m_size == line.lastItem + 1 && m_data[m_size - 1] == u' ') {
            --m_size;
            --line.items;
            line.lastItem = -1;
        }
    }

    // The whole array is the buffer; the text written so far is its first m_size characters.
    // Appending through a pointer keeps the per-token cost to a copy.
    void grow(std::size_t size)
    {
        m_text.resize(std::max(size, m_text.size()));
        m_data = m_text.data();
    }

    // Hands each piece of the finished text to put, in order.
    template <typename Put> void pieces(Put put) const;

    View m_base;
    HugeArray<char16_t> m_text;
    char16_t* m_data = nullptr;
    std::ptrdiff_t m_size = 0;
    std::ptrdiff_t m_lineFeeds = 0;
    HugeArray<Line> m_lines;
    std::int32_t m_nextIndent = 0;
    std::int32_t m_nextAlign = 0;
};

} // namespace beautify
