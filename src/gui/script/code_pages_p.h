#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class CodeEditorList;
class QsciScintilla;
class QTabBar;
class QWidget;

// How a page whose text changed is closed.
enum class CloseAnswer { Save, Discard, Cancel };

// What the code pages ask the user, as modal dialogs unless a test puts answers of its own.
struct CodePageDialogs {
    // The file to open; empty: none.
    std::function<QString()> openPath;
    // The charset to read the file in, "UTF-8" or "GBK" (proposed first when its bytes are
    // not UTF-8); empty: none.
    std::function<QString(const QString& path, bool utf8)> charset;
    // Where to save the page; empty: nowhere.
    std::function<QString(const QString& proposed)> savePath;
    // Whether to save the changed page of this title before it closes.
    std::function<CloseAnswer(const QString& title)> askClose;
};

// The code pages of the script page: the titles-only tab bar `TabControl` with one code
// editor per tab, laid over the tab bar's body; only the selected page's editor is visible.
// Every new editor is a copy of the hidden template editor. A page may be read from a file
// and saved to it, in UTF-8 or GBK; its title is then the file's name, and a page whose text
// changed since it was made, read or saved has " *" after its title. GUI thread only.
class CodePages : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 11;
    // Files larger than this are not read into a page.
    static constexpr qint64 kMaxFileSize = qint64(64) << 20;
    // Closed pages kept to be opened again.
    static constexpr int kMaxClosedPages = 10;

    // tabs, the template editor and the find bar are the page's controls; anchor registers a
    // new editor to keep its four distances to the page's edges.
    CodePages(QWidget* page, QTabBar* tabs, QsciScintilla* templateEditor, QWidget* findBar, CodeEditorList& editors,
              std::function<void(QWidget*)> anchor);

    // The editor of the selected page; null when every page is closed.
    QsciScintilla* CurrentCodeEditor() const;

    // n counts from 1: shows editor n and hides every other one.
    void ShowCodePage(int n);
    // Makes the missing editors, then selects the last page and shows it.
    void SyncCodePages();
    // A new page titled "页面N" (N counting on from the last title given), unless there are 11.
    void AddCodePage();
    // Closes the selected page and its editor; the last remaining page is selected. A page
    // whose text changed asks first whether to save it; a closed page joins the list of
    // closed pages.
    void CloseCodePage();

    // Asks for a file and its charset and reads it into a page: the selected one when it is
    // empty and unchanged, a new one otherwise.
    void OpenCodeFile();
    // Reads the file, in the charset asked for, as OpenCodeFile does.
    void openFile(const QString& path);
    // Saves the selected page to its file, or where the user says for a page of none. True
    // once the page is saved.
    bool SaveCodePage();
    bool SaveCodePageAs();

    // The titles of the closed pages, the last closed first.
    QStringList closedPageTitles() const;
    // Opens closed page n (from 0, in closedPageTitles' order) again as a new page.
    void ReopenClosedPage(int n);

    // What is kept of page k (from 0) across restarts: title, file, charset, text and whether
    // it changed since it was read or saved; restorePage gives page k all of it back.
    QVariantMap pageState(int k) const;
    void restorePage(int k, const QVariantMap& state);

    // The dialogs' answers come from here from now on (tests).
    void setDialogs(CodePageDialogs dialogs) { m_dialogs = std::move(dialogs); }

signals:
    // The left mouse button was released over the text of a code editor.
    void editorMouseReleased(QsciScintilla* editor);
    // Something the user asked for could not be done; text says what.
    void failed(const QString& text);

private:
    struct PageFile {
        QString title; // the page's own title, "页面N" or the file's name
        QString path; // empty for a page of no file
        QString charset = QStringLiteral("UTF-8");
    };
    struct ClosedPage {
        PageFile file;
        QString text;
        bool changed = false;
    };

    void updateTitle(QsciScintilla* editor);
    // An empty unchanged selected page, or a new one; null when the pages are full.
    QsciScintilla* pageForFile();
    bool saveTo(QsciScintilla* editor, const QString& path, const QString& charset);
    // The page of the editor gets the text as if read from its file (unchanged) or not.
    void fillPage(QsciScintilla* editor, const QString& text, bool changed);

    CodePageDialogs m_dialogs;
    QHash<QsciScintilla*, PageFile> m_files;
    QList<ClosedPage> m_closed;
    QWidget* m_page;
    CodeEditorList& m_editors;
    std::function<void(QWidget*)> m_anchor;
    QTabBar* m_tabs;
    QsciScintilla* m_template;
    QWidget* m_findBar;
};
