#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "app/about_box.h"
#include "app/window_layout_p.h"

class Globals;
class PostPage;
class QAction;
class QLabel;
class QLocale;
class QMenu;
class QTabWidget;
class QTranslator;
class ScriptPage;
class StatusLine;

// The main window: the outer tab control with its five pages, the menus, the status bar.
// Page behaviour lives in the page objects it creates; this class owns only the layout,
// the menus and the About box.
//
// Only the page the window opens on gets its object before the window is first drawn; the
// save dialog and the other pages' objects are made right after that first paint, within
// the same event, so they exist before any input can reach the window (or at once, should
// another page be selected before that).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "岚舟专用调试工具---1.6";
    static constexpr const char* kUpdateUrl = "https://lanzhou.example.org/thread-2451-1-1.html";
    static constexpr int kScriptPage = 2; // "JS调试", the page the Edit menu acts on

    // The style and fonts of the whole program; Chinese falls back to Japanese glyphs
    // unless the simplified-Chinese face is asked for by name.
    static void applyApplicationLook();
    // Loads Qt's own translations for the user's locale (Chinese when it is not a Chinese one)
    // into the application; the translator, owned by the application, or null when none loads.
    static QTranslator* installQtTranslations(const QLocale& userLocale);

    explicit MainWindow(Globals& globals, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* outerTabs() const { return m_outerTabs; }
    QMenu* editMenu() const { return m_editMenu; }
    QLabel* statusText() const { return m_statusText; }
    AboutBox* aboutBox() const { return m_aboutBox; }

    void showAbout();
    // Turns to "POST调试" and opens its "历史记录" panel (Ctrl+H).
    void showHistory();
    void openUpdatePage();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LaterControl {
        const layout::Control* control;
        QWidget* parent;
    };
    struct EditAction {
        QAction* action;
        void (ScriptPage::*handler)();
    };

    void buildControls();
    void buildMenus();
    void showEditMenuFor(int page);
    void registerAnchors();
    void finishStartup();
    void createPostPage();
    void createHiddenPages();
    void centreOnScreen();
    void keepWindowState();

    Globals& m_globals;
    QTabWidget* m_outerTabs = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_reopenMenu = nullptr; // in the Edit menu: the script page's closed code pages
    QLabel* m_statusText = nullptr;
    StatusLine* m_statusLine = nullptr; // handed to every page
    QPointer<AboutBox> m_aboutBox;
    QList<EditAction> m_editActions; // the Edit menu's items, connected to the script page
    PostPage* m_postPage = nullptr;
    QList<LaterControl> m_laterControls; // made by finishStartup
    bool m_started = false; // finishStartup has run
};
