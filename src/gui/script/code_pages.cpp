#include "gui/script/code_pages_p.h"

#include "gui/script/code_editor_list.h"
#include "gui/script/code_editor_p.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QWidget>

namespace {

// Margin 2 holds the fold markers; a click there folds or unfolds the block of that line.
constexpr int kFoldMargin = 2;

} // namespace

CodePages::CodePages(QWidget* page, QTabBar* tabs, QsciScintilla* templateEditor, QWidget* findBar,
                     CodeEditorList& editors, std::function<void(QWidget*)> anchor)
    : QObject(page)
    , m_page(page)
    , m_editors(editors)
    , m_anchor(std::move(anchor))
    , m_tabs(tabs)
    , m_template(templateEditor)
    , m_findBar(findBar)
{
    CodeEditor::prepareTemplate(m_template);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowCodePage(index + 1); });
}

QsciScintilla* CodePages::CurrentCodeEditor() const
{
    return m_editors.at(m_tabs->currentIndex());
}

void CodePages::ShowCodePage(int n)
{
    for (qsizetype a = 1; a <= m_editors.size(); ++a) {
        if (QsciScintilla* editor = m_editors.at(a - 1))
            editor->setVisible(a == n);
    }
}

void CodePages::SyncCodePages()
{
    const int n = m_tabs->count();
    while (m_editors.size() < n)
        m_editors.append();
    for (int c = 0; c < n; ++c) {
        if (m_editors.at(c))
            continue;
        CodeEditor* editor = CodeEditor::copyOf(m_template, m_page);
        ConfigureCodeEditor(editor);
        // Over the tab bar's body: 1 pixel in from its left edge, below its tabs, however tall
        // the font makes them.
        const QRect tabs = m_tabs->geometry();
        const int strip = m_tabs->tabRect(0).bottom() + 1;
        editor->setGeometry(tabs.x() + 1, tabs.y() + strip, tabs.width() - 2, tabs.height() - strip - 1);
        m_anchor(editor);
        connect(editor, &CodeEditor::leftButtonReleased, this, [this, editor] { emit editorMouseReleased(editor); });
        connect(editor, &QsciScintilla::marginClicked, editor, [editor](int margin, int line, Qt::KeyboardModifiers) {
            if (margin == kFoldMargin)
                editor->SendScintilla(QsciScintillaBase::SCI_TOGGLEFOLD, line);
        });
        m_editors.set(c, editor);
    }
    // The find bar lies over the editors' top right corner.
    m_findBar->raise();
    m_tabs->setCurrentIndex(n - 1);
    ShowCodePage(m_tabs->currentIndex() + 1);
}

void CodePages::AddCodePage()
{
    if (m_tabs->count() >= kMaxPages)
        return;
    if (m_editors.pageNameCounter == 0)
        m_editors.pageNameCounter = m_tabs->count();
    ++m_editors.pageNameCounter;
    {
        // The new page has no editor yet; SyncCodePages shows it once it has.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->addTab(QStringLiteral("页面") + QString::number(m_editors.pageNameCounter));
    }
    SyncCodePages();
}

void CodePages::CloseCodePage()
{
    const int k = m_tabs->currentIndex();
    if (k < 0)
        return;
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->removeTab(k);
    }
    if (QsciScintilla* editor = m_editors.at(k)) {
        editor->hide();
        editor->deleteLater();
    }
    m_editors.removeAt(k);
    SyncCodePages();
}
