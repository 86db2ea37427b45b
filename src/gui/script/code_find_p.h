#pragma once

#include <QString>

class QsciScintilla;

// Scintilla's search flags, as the find modes pass them.
constexpr int kFindMatchCase = 4;         // SCFIND_MATCHCASE
constexpr int kFindWholeWord = 2;         // SCFIND_WHOLEWORD
constexpr int kFindRegExp = 0x00200000;   // SCFIND_REGEXP

// One find step in the editor. Forwards: from the caret to the end of the text; a match is
// selected with the caret at its end and scrolled into view, no match puts the caret at the
// start of the text (so the next step starts over). Backwards: before the editor's search
// anchor; a match is selected with the caret at its start, and the anchor then moves to the
// start of the selection, so each step finds the occurrence before the last one (the
// anchor starts at 0: the first backward step in an editor finds nothing but sets it).
// True when a match was found.
bool findInCodeEditor(QsciScintilla* editor, const QString& text, int flags, bool backwards);

// The text of the editor's selection; empty when nothing is selected.
QString selectedCodeText(QsciScintilla* editor);
