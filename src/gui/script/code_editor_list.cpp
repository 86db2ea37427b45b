/*
 * Gives bounds-checked access to a list of guarded editor pointers. Reads outside 0..size-1 return
 * null, and writes or removals there do nothing. An entry turns null on its own once its editor is
 * destroyed.
 */
#include "gui/script/code_editor_list.h"

#include <Qsci/qsciscintilla.h>

CodeEditorList::CodeEditorList() = default;
CodeEditorList::~CodeEditorList() = default;

QsciScintilla* CodeEditorList::at(qsizetype k) const
{
    return k >= 0 && k < m_editors.size() ? m_editors[k].data() : nullptr;
}

void CodeEditorList::set(qsizetype k, QsciScintilla* editor)
{
    if (k >= 0 && k < m_editors.size())
        m_editors[k] = editor;
}

void CodeEditorList::append(QsciScintilla* editor)
{
    m_editors.append(editor);
}

void CodeEditorList::removeAt(qsizetype k)
{
    if (k >= 0 && k < m_editors.size())
        m_editors.removeAt(k);
}
