#pragma once

#include <QString>

class QsciScintilla;

// Scintilla's search flags, as the find modes pass them.
constexpr int kFindMatchCase = 4; // SCFIND_MATCHCASE
constexpr int kFindWholeWord = 2; // SCFIND_WHOLEWORD
constexpr int kFindRegExp = 0x00200000; // SCFIND_REGEXP

// One find step in the editor. Forwards: from the caret to the end of the text; a match is
// selected with the caret at its end and scrolled into view, no match puts the caret at the
// start of the text (so the next step starts over). Backwards: before the start of the
// selection (or the caret); a match is selected with the caret at its start, so each step
// finds the occurrence before the last one, and no match leaves the selection as it is.
// True when a match was found.
bool findInCodeEditor(QsciScintilla* editor, const QString& text, int flags, bool backwards);

// The text of the editor's selection; empty when nothing is selected.
QString selectedCodeText(QsciScintilla* editor);
