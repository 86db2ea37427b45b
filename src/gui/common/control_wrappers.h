#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

// Small objects through which a page reaches its controls from any thread. A wrapper is bound
// once to an existing widget of the window and from then on reads and changes it with the
// operations below; binding changes nothing in how the widget behaves, and two wrappers may
// be bound to the same widget.
//
// Threads. On the thread that owns the wrappers (the GUI thread) every operation acts on the
// widget at once and gives the widget's own result. On any other thread, such as a socket
// engine worker, an operation never waits for the GUI thread:
// - a change is posted to the GUI thread and runs there, after every change posted before it;
// - a read answers from a snapshot of what the control showed when the GUI thread last looked
//   (text, check state), kept current by the GUI thread;
// - a result only the widget can give (a new entry's index, the selection) is -1 or false.
//   A step that needs such results runs whole on the GUI thread through post().
// Reads made while a SnapshotGuard lives on the reading thread all see the same moment.
class WindowWrapper {
public:
    WindowWrapper();
    virtual ~WindowWrapper();
    WindowWrapper(const WindowWrapper&) = delete;
    WindowWrapper& operator=(const WindowWrapper&) = delete;

    // Binds to an existing widget (GUI thread). Gives the widget, or null when this wrapper is
    // bound already or no widget is given. A widget that is destroyed unbinds its wrappers.
    QWidget* Bind(QWidget* widget);
    // The bound widget, or null; for the GUI thread.
    QWidget* Window() const;
    bool IsBound() const;

    // Runs the step on the GUI thread: at once when called there, otherwise posted, in order
    // with every other change made through any wrapper, without waiting for it.
    void post(std::function<void()> step) const;

    // The control's text, CR LF between lines (an edit box's content, a button's caption).
    QString GetText() const;
    void SetText(const QString& text);

    // Holds every wrapper's snapshot still: the GUI thread changes none while one lives.
    class SnapshotGuard {
    public:
        SnapshotGuard();
        ~SnapshotGuard();
        SnapshotGuard(const SnapshotGuard&) = delete;
        SnapshotGuard& operator=(const SnapshotGuard&) = delete;
    };

protected:
    bool onGuiThread() const;
    // Called on the GUI thread once the widget is bound, to follow its signals.
    virtual void bound(QWidget* widget);
    // Re-reads the whole text of the widget into the snapshot (GUI thread).
    void refreshTextSnapshot();
    void setTextSnapshot(const QString& text);
    void appendTextSnapshot(const QString& text);
    // The object that lives on the GUI thread and receives posted steps and signals.
    QObject* context() const;
    static std::recursive_mutex& snapshotMutex();

    // True while this wrapper itself changes the widget, so its own signals are told apart
    // from the user's edits.
    bool m_changing = false;

private:
    QPointer<QWidget> m_widget;
    std::unique_ptr<QObject> m_context;
    QString m_textSnapshot; // guarded by snapshotMutex()
};

// An edit box: single-line (QLineEdit) or multi-line (QPlainTextEdit).
class EditWrapper : public WindowWrapper {
public:
    // Puts the caret at the end and inserts the text there, whatever is selected.
    void AppendText(const QString& text);
    // The length of GetText() in characters, without copying the text on the GUI thread.
    qsizetype GetTextLength() const;

protected:
    void bound(QWidget* widget) override;
};

// A radio button.
class RadioWrapper : public WindowWrapper {
public:
    ~RadioWrapper() override;
    bool IsChecked() const;
    void SetChecked(bool checked);

protected:
    void bound(QWidget* widget) override;

private:
    // Re-reads the check state of every bound radio button: when one of a group is chosen,
    // the other is cleared first, and no snapshot must show the group with none checked.
    static void refreshAllRadios();
    bool m_checkedSnapshot = false; // guarded by snapshotMutex()
};

// A combo box whose entries each carry an item datum (a machine word; here a connection handle).
class ComboWrapper : public WindowWrapper {
public:
    // Appends an entry; its index, or -1.
    int AddItem(const QString& text, qintptr itemData);
    // Inserts an entry at the position (-1: at the end); its index, or -1.
    int InsertItem(const QString& text, int position, qintptr itemData);
    // Selects the first entry whose text begins with the text; false when there is none.
    bool SelectString(const QString& text);
    int GetCount() const;
    // The index of the selected entry, -1 when none is.
    int GetCurSel() const;
    // Selects the entry (-1: none); false for an index with no entry.
    bool SetCurSel(int index);
    // The entry's item datum; -1 for an index with no entry.
    qintptr GetItemData(int index) const;
    // Removes the entry; the number of entries left, or -1 for an index with no entry.
    // Removing the selected entry leaves nothing selected.
    int DeleteItem(int index);
};
