#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

// Multi-line edit boxes hold their lines with LF inside Qt; the program's own texts use
// CR LF. These keep that translation in one place.
namespace ui {

// The text of a multi-line edit box with CR LF line breaks.
QString editText(const QPlainTextEdit* edit);

// Replaces the text; CR LF, lone CR and lone LF all become line breaks.
void setEditText(QPlainTextEdit* edit, const QString& text);

// Replaces the text as one edit that the user's undo takes back whole.
void replaceEditText(QPlainTextEdit* edit, const QString& text);

// Appends at the end, as typing there would, and keeps the end in view.
void appendEditText(QPlainTextEdit* edit, const QString& text);

// The text of a single-line or multi-line edit box, a combo box's edit text or a
// button/label caption; the empty text for other widgets.
QString controlText(const QWidget* widget);

} // namespace ui
