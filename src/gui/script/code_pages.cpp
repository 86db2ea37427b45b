/*
 * Keeps the tab bar and a parallel list of editors in step. Tabs are added or removed with their
 * signals blocked. SyncCodePages then makes an editor for every tab that lacks one, copying the
 * template's appearance, lays it over the tab bar's body, wires its signals and selects the last
 * tab. A hash from editor to its file record (title, path, charset) drives tab titles, opening and
 * saving, and an entry leaves the hash when its editor is destroyed. Files are read and written in
 * UTF-8 or GBK, and closed pages are kept newest first for reopening. Every question to the user
 * goes through the replaceable dialog callbacks.
 */
#include "gui/script/code_pages_p.h"

#include "convert/ansi.h"
#include "gui/script/code_editor_list.h"
#include "gui/script/code_editor_p.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTabBar>
#include <QWidget>

namespace {

// Margin 2 holds the fold markers; a click there folds or unfolds the block of that line.
constexpr int kFoldMargin = 2;

// These exact strings are both the choices the charset dialog offers and the values stored in
// PageFile.charset, so every charset comparison here uses them.
const QString kUtf8 = QStringLiteral("UTF-8");
const QString kGbk = QStringLiteral("GBK");
const QString kScriptFilter = QStringLiteral("脚本文件 (*.js *.json *.txt);;所有文件 (*)");

// Builds the default dialog callbacks around the given window, so each dialog is modal to it. A
// cancelled dialog yields an empty string (or Cancel), which every caller treats as "do nothing".
CodePageDialogs modalDialogs(QWidget* parent)
{
    return CodePageDialogs {
        .openPath
        = [parent] { return QFileDialog::getOpenFileName(parent, QStringLiteral("打开文件"), {}, kScriptFilter); },
        .charset =
            [parent](const QString& path, bool utf8) {
                bool ok = false;
                // The charset that fits the bytes is listed first and preselected (index 0), so
                // pressing Enter on a valid UTF-8 file picks UTF-8. ok is false when the dialog is
                // cancelled.
                const QString picked = QInputDialog::getItem(
                    parent, QStringLiteral("文件编码"), QFileInfo(path).fileName() + QStringLiteral(" 的编码："),
                    utf8 ? QStringList {kUtf8, kGbk} : QStringList {kGbk, kUtf8}, 0, false, &ok);
                return ok ? picked : QString();
            },
        .savePath =
            [parent](const QString& proposed) {
                return QFileDialog::getSaveFileName(parent, QStringLiteral("保存文件"), proposed, kScriptFilter);
            },
        .askClose =
            [parent](const QString& title) {
                const auto answer = QMessageBox::question(
                    parent, QStringLiteral("关闭页面"), QStringLiteral("“%1”已修改，关闭前保存吗？").arg(title),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
                // Any answer other than Save or Discard, such as closing the box, maps to Cancel,
                // which keeps the page open.
                return answer == QMessageBox::Save      ? CloseAnswer::Save
                       : answer == QMessageBox::Discard ? CloseAnswer::Discard
                                                        : CloseAnswer::Cancel;
            },
    };
}

// Runs a strict UTF-8 decode over the whole buffer and reports whether any invalid sequence set
// the error flag. The decoded text itself is not used. An empty buffer counts as UTF-8.
bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

// The template is prepared before any editor is copied from it. Tab indices count from 0 while
// ShowCodePage counts from 1, hence index + 1. Index -1 (no tabs) becomes 0, which hides every
// editor.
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
    m_dialogs = modalDialogs(page->window());
    CodeEditor::prepareTemplate(m_template);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowCodePage(index + 1); });
}

QsciScintilla* CodePages::CurrentCodeEditor() const
{
    // currentIndex is -1 when there are no tabs; at() turns that, and a tab whose editor is not
    // made yet, into null.
    return m_editors.at(m_tabs->currentIndex());
}

void CodePages::ShowCodePage(int n)
{
    // Null entries are skipped. When n is 0 or beyond the list, every made editor is hidden.
    for (qsizetype a = 1; a <= m_editors.size(); ++a) {
        if (QsciScintilla* editor = m_editors.at(a - 1))
            editor->setVisible(a == n);
    }
}

void CodePages::SyncCodePages()
{
    // Pads the list with null entries to one per tab; a tab just added by AddCodePage arrives here
    // as such an entry. Entries for removed tabs are taken out by CloseCodePage, not here.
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
        // The strip height is tab 0's bottom plus one. Example: a tab bar at (10, 20) sized
        // 400×300 with tabs 24 high gives strip 24 and editor geometry (11, 44, 398, 275).
        const int strip = m_tabs->tabRect(0).bottom() + 1;
        editor->setGeometry(tabs.x() + 1, tabs.y() + strip, tabs.width() - 2, tabs.height() - strip - 1);
        // Lets the editor keep its distances to the page's edges as the page resizes.
        m_anchor(editor);
        connect(editor, &CodeEditor::leftButtonReleased, this, [this, editor] { emit editorMouseReleased(editor); });
        connect(editor, &CodeEditor::filesDropped, this, [this](const QStringList& paths) {
            for (const QString& path : paths)
                openFile(path);
        });
        // A new page has no file and uses UTF-8, and it takes its tab's current text as its title.
        m_files.insert(editor, PageFile {m_tabs->tabText(c), QString(), kUtf8});
        connect(editor, &QsciScintilla::modificationChanged, this, [this, editor] { updateTitle(editor); });
        // Dropping the record when the editor is destroyed keeps the hash free of keys for editors
        // deleted by CloseCodePage.
        connect(editor, &QObject::destroyed, this, [this, editor] { m_files.remove(editor); });
        // Using the editor as the context object ends this connection together with the editor.
        connect(editor, &QsciScintilla::marginClicked, editor, [editor](int margin, int line, Qt::KeyboardModifiers) {
            if (margin == kFoldMargin)
                editor->SendScintilla(QsciScintillaBase::SCI_TOGGLEFOLD, line);
        });
        m_editors.set(c, editor);
    }
    // The find bar lies over the editors' top right corner.
    m_findBar->raise();
    // setCurrentIndex emits currentChanged only when the index actually changes, so the page is
    // shown explicitly as well. With no tabs the index is -1 and every editor is hidden.
    m_tabs->setCurrentIndex(n - 1);
    ShowCodePage(m_tabs->currentIndex() + 1);
}

void CodePages::AddCodePage()
{
    // Beyond kMaxPages (11) the request is ignored without a message; pageForFile and
    // ReopenClosedPage check the limit themselves so they can report it.
    if (m_tabs->count() >= kMaxPages)
        return;
    // On the first add the counter starts from the current tab count. With the form's one page,
    // the two pages added at start-up are titled 页面2 and 页面3. Closing pages never lowers the
    // counter.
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
    // k is the selected tab; -1 means there are no tabs to close.
    const int k = m_tabs->currentIndex();
    if (k < 0)
        return;
    if (QsciScintilla* editor = m_editors.at(k)) {
        const bool changed = editor->isModified();
        if (changed) {
            const CloseAnswer answer = m_dialogs.askClose(m_files.value(editor).title);
            // Cancel keeps the page open. So does Save when the save fails or its own path dialog
            // is cancelled.
            if (answer == CloseAnswer::Cancel || (answer == CloseAnswer::Save && !SaveCodePage()))
                return;
        }
        // Saving may have asked the user: the page closed is the one asked about.
        if (m_editors.at(m_tabs->currentIndex()) != editor)
            return;
        // Stores the file record, full text and modified flag, newest first. Once the list exceeds
        // kMaxClosedPages (10), the oldest entry is dropped.
        m_closed.prepend(ClosedPage {m_files.value(editor), codeEditorText(editor), editor->isModified()});
        if (m_closed.size() > kMaxClosedPages)
            m_closed.removeLast();
    }
    {
        // Blocked so that currentChanged does not show pages while the editor list still holds the
        // removed entry. SyncCodePages selects and shows the last page afterwards.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->removeTab(k);
    }
    // Hidden at once, while deletion waits for the event loop. Its destroyed signal then removes
    // its file record.
    if (QsciScintilla* editor = m_editors.at(k)) {
        editor->hide();
        editor->deleteLater();
    }
    // Removing entry k keeps the list index-aligned with the tabs.
    m_editors.removeAt(k);
    SyncCodePages();
}

void CodePages::updateTitle(QsciScintilla* editor)
{
    // The editor's position in the list is its tab index. An editor not in the list changes
    // nothing. Example: a modified page titled a.js shows "a.js *".
    for (qsizetype k = 0; k < m_editors.size(); ++k) {
        if (m_editors.at(k) == editor) {
            const QString title = m_files.value(editor).title;
            m_tabs->setTabText(int(k), editor->isModified() ? title + QStringLiteral(" *") : title);
            return;
        }
    }
}

// The undo history is cleared after the replacement, so undo cannot take the page back to the text
// it held before. updateTitle runs last, once the modified flag is settled.
void CodePages::fillPage(QsciScintilla* editor, const QString& text, bool changed)
{
    replaceCodeEditorText(editor, text);
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    if (!changed)
        editor->setModified(false);
    updateTitle(editor);
}

QsciScintilla* CodePages::pageForFile()
{
    QsciScintilla* current = CurrentCodeEditor();
    // The selected page is reused only when it has no text, no unsaved change and no file.
    // Otherwise a new page is added; AddCodePage selects the last tab, so CurrentCodeEditor then
    // returns the new page.
    if (current && !current->isModified() && current->length() == 0 && m_files.value(current).path.isEmpty())
        return current;
    if (m_tabs->count() >= kMaxPages) {
        emit failed(QStringLiteral("页面已满（最多%1个），请先关闭一个页面").arg(kMaxPages));
        return nullptr;
    }
    AddCodePage();
    return CurrentCodeEditor();
}

void CodePages::OpenCodeFile()
{
    const QString path = m_dialogs.openPath();
    if (!path.isEmpty())
        openFile(path);
}

void CodePages::openFile(const QString& path)
{
    QFile file(path);
    // If the open fails, the error text from QFile goes to the log.
    if (!file.open(QIODevice::ReadOnly)) {
        emit failed(QStringLiteral("无法打开“%1”：%2").arg(path, file.errorString()));
        return;
    }
    // The size is checked both before and after reading. Reading one byte more than the limit
    // catches a file whose reported size was smaller than its content. kMaxFileSize >> 20 is 64,
    // the size in MB shown in the message.
    if (file.size() > kMaxFileSize) {
        emit failed(QStringLiteral("“%1”超过 %2 MB，未打开").arg(path).arg(kMaxFileSize >> 20));
        return;
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        emit failed(QStringLiteral("“%1”超过 %2 MB，未打开").arg(path).arg(kMaxFileSize >> 20));
        return;
    }
    // An empty charset means the dialog was cancelled. A page is taken only after this point, so
    // cancelling never adds an empty page.
    const QString charset = m_dialogs.charset(path, isUtf8(bytes));
    if (charset.isEmpty())
        return;
    QString text;
    if (charset == kGbk) {
        text = AnsiText(bytes);
    } else {
        // A leading byte-order mark (U+FEFF) is removed so it does not appear in the editor.
        // Saving in UTF-8 writes no mark.
        text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    QsciScintilla* editor = pageForFile();
    if (!editor)
        return;
    // The title is the bare file name; the stored path is absolute.
    m_files[editor] = PageFile {QFileInfo(path).fileName(), QFileInfo(path).absoluteFilePath(), charset};
    fillPage(editor, text, false);
}

bool CodePages::saveTo(QsciScintilla* editor, const QString& path, const QString& charset)
{
    const QString text = codeEditorText(editor);
    QByteArray bytes;
    // For GBK, AnsiBytes counts the characters it cannot map. If there are any, nothing is written
    // and the caller gets false.
    if (charset == kGbk) {
        qsizetype unmapped = 0;
        bytes = AnsiBytes(text, &unmapped);
        if (unmapped > 0) {
            emit failed(QStringLiteral("有%1个字符不能用GBK保存，未保存；请另存为UTF-8").arg(unmapped));
            return false;
        }
    } else {
        bytes = text.toUtf8();
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. Commit is
    // reached only after open succeeded and every byte was written, so any failure leaves the
    // existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emit failed(QStringLiteral("无法保存“%1”：%2").arg(path, file.errorString()));
        return false;
    }
    const QFileInfo info(path);
    // After saving, the page takes the new file's name and path, so Save As also changes where
    // later plain saves go.
    m_files[editor] = PageFile {info.fileName(), info.absoluteFilePath(), charset};
    editor->setModified(false);
    updateTitle(editor);
    return true;
}

bool CodePages::SaveCodePage()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return false;
    const PageFile file = m_files.value(editor);
    if (file.path.isEmpty())
        return SaveCodePageAs();
    return saveTo(editor, file.path, file.charset);
}

bool CodePages::SaveCodePageAs()
{
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return false;
    const PageFile file = m_files.value(editor);
    // Proposes the current path, or for a page with no file its title plus .js (页面2 becomes
    // 页面2.js).
    const QString path = m_dialogs.savePath(file.path.isEmpty() ? file.title + QStringLiteral(".js") : file.path);
    if (path.isEmpty())
        return false;
    // A page of no file is saved as UTF-8; one read from a file keeps its charset.
    return saveTo(editor, path, file.charset);
}

QStringList CodePages::closedPageTitles() const
{
    QStringList titles;
    for (const ClosedPage& page : m_closed)
        titles.append(page.file.title);
    return titles;
}

// A page whose editor is not made yet yields an empty map. The keys written here are the ones
// restorePage reads.
QVariantMap CodePages::pageState(int k) const
{
    QsciScintilla* editor = m_editors.at(k);
    if (!editor)
        return {};
    const PageFile file = m_files.value(editor);
    // A page of no file made before files existed has no title of its own yet: its tab's.
    const QString title = file.title.isEmpty() ? m_tabs->tabText(k) : file.title;
    return {{QStringLiteral("name"), title},
            {QStringLiteral("file"), file.path},
            {QStringLiteral("charset"), file.charset},
            {QStringLiteral("text"), editor->text()},
            {QStringLiteral("changed"), editor->isModified()}};
}

// Missing keys read as empty strings or false. An empty charset leaves PageFile's UTF-8 default in
// place.
void CodePages::restorePage(int k, const QVariantMap& state)
{
    QsciScintilla* editor = m_editors.at(k);
    if (!editor)
        return;
    PageFile file;
    file.title = state.value(QStringLiteral("name")).toString();
    file.path = state.value(QStringLiteral("file")).toString();
    const QString charset = state.value(QStringLiteral("charset")).toString();
    if (!charset.isEmpty())
        file.charset = charset;
    m_files[editor] = file;
    fillPage(editor, state.value(QStringLiteral("text")).toString(), state.value(QStringLiteral("changed")).toBool());
}

void CodePages::ReopenClosedPage(int n)
{
    // The full-pages check comes before takeAt, so a refused reopen leaves the page in the closed
    // list.
    if (n < 0 || n >= m_closed.size())
        return;
    if (m_tabs->count() >= kMaxPages) {
        emit failed(QStringLiteral("页面已满（最多%1个），请先关闭一个页面").arg(kMaxPages));
        return;
    }
    const ClosedPage page = m_closed.takeAt(n);
    AddCodePage();
    // AddCodePage selects the new last tab, so the current editor is the new page.
    QsciScintilla* editor = CurrentCodeEditor();
    if (!editor)
        return;
    m_files[editor] = page.file;
    fillPage(editor, page.text, page.changed);
}
