#pragma once

#include <QObject>

#include <functional>

class CodeEditorList;
class QsciScintilla;
class QTabBar;
class QWidget;

// The code pages of the script page: the titles-only tab bar `TabControl` with one code
// editor per tab, laid over the tab bar's body; only the selected page's editor is visible.
// Every new editor is a copy of the hidden template editor. GUI thread only.
class CodePages : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 11;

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
    // Closes the selected page and its editor; the last remaining page is selected.
    void CloseCodePage();

signals:
    // The left mouse button was released over the text of a code editor.
    void editorMouseReleased(QsciScintilla* editor);

private:
    QWidget* m_page;
    CodeEditorList& m_editors;
    std::function<void(QWidget*)> m_anchor;
    QTabBar* m_tabs;
    QsciScintilla* m_template;
    QWidget* m_findBar;
};
