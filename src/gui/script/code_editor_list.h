#pragma once

#include <QList>
#include <QPointer>

class QsciScintilla;

// The code editors of the script page, one entry per code page, in page order; an entry is
// empty until its page's editor is made. Also keeps the number of the last page title
// handed out, which only ever grows, so a title is never given twice.
// Used on the GUI thread only.
class CodeEditorList {
public:
    CodeEditorList();
    ~CodeEditorList();
    CodeEditorList(const CodeEditorList&) = delete;
    CodeEditorList& operator=(const CodeEditorList&) = delete;

    qsizetype size() const { return m_editors.size(); }
    // The editor of page k (from 0); null when k is out of range or the editor is not made yet.
    QsciScintilla* at(qsizetype k) const;
    void set(qsizetype k, QsciScintilla* editor);
    void append(QsciScintilla* editor = nullptr);
    void removeAt(qsizetype k);

    // 0 until the first page is added by hand; then the number in the last added page's title.
    int pageNameCounter = 0;

private:
    QList<QPointer<QsciScintilla>> m_editors;
};
