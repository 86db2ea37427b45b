#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>

// A code editor of the script page: a Scintilla editor in UTF-8 mode (its positions are
// UTF-8 byte offsets) that tells when the left mouse button is released over its text, and
// when files are dropped on it (text dropped is inserted as before).
class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // A new editor that takes the template's appearance (font, code page, line breaks).
    static CodeEditor* copyOf(const QsciScintilla* templateEditor, QWidget* parent);
    // The appearance a template gives its copies: the simplified-Chinese monospaced face
    // (other faces draw Chinese with Japanese glyphs), UTF-8 (the GBK mode draws garbage) and
    // CR LF line breaks, the program's own.
    static void prepareTemplate(QsciScintilla* templateEditor);

signals:
    void leftButtonReleased();
    // Local files were dropped on the editor; paths in the order given.
    void filesDropped(const QStringList& paths);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The settings of every code editor: line-number and fold margins, fold markers, the
// brace-highlight style, the C-family lexer with the script's keywords and colours, word
// wrap, in Scintilla's own terms.
void ConfigureCodeEditor(QsciScintilla* editor);

// The editor's whole text; in UTF-8 mode Scintilla keeps it as UTF-8 bytes.
QString codeEditorText(const QsciScintilla* editor);
// Replaces the whole text as one edit that a single undo reverts, and puts the caret at the
// start of the text.
void replaceCodeEditorText(QsciScintilla* editor, const QString& text);
// Inserts the text at the caret, which ends up after it.
void addCodeEditorText(QsciScintilla* editor, const QString& text);
