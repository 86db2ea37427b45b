#include "gui/script/code_find_p.h"

#include <Qsci/qsciscintilla.h>

namespace {

using Sci = QsciScintillaBase;

// Scintilla's own structures for SCI_FINDTEXT, which QScintilla's headers leave out.
struct Sci_CharacterRange {
    long cpMin;
    long cpMax;
};
struct Sci_TextToFind {
    Sci_CharacterRange chrg;
    const char* lpstrText;
    Sci_CharacterRange chrgText;
};

} // namespace

bool findInCodeEditor(QsciScintilla* editor, const QString& text, int flags, bool backwards)
{
    if (!editor)
        return false;
    const QByteArray needle = text.toUtf8();
    if (backwards) {
        // From the start of the selection: right after a forward step selected a hit, the
        // step back finds the one before it, not that same hit again.
        editor->SendScintilla(Sci::SCI_SEARCHANCHOR);
        const long found
            = editor->SendScintilla(Sci::SCI_SEARCHPREV, static_cast<uintptr_t>(flags), needle.constData());
        return found >= 0;
    }
    const long from = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long to = editor->SendScintilla(Sci::SCI_GETLENGTH);
    Sci_TextToFind find {{from, to}, needle.constData(), {0, 0}};
    const long found = editor->SendScintilla(Sci::SCI_FINDTEXT, static_cast<unsigned long>(flags), &find);
    const long start = found >= 0 ? find.chrgText.cpMin : 0;
    const long end = found >= 0 ? find.chrgText.cpMax : 0;
    editor->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start), end);
    return found >= 0;
}

QString selectedCodeText(QsciScintilla* editor)
{
    const long start = editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (end <= start)
        return {};
    QByteArray bytes(end - start + 1, '\0');
    editor->SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.truncate(end - start);
    return QString::fromUtf8(bytes);
}
