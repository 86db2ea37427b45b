#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QTimer;
class QWidget;

namespace ui {

// The file the window's state is kept in: $XDG_CONFIG_HOME/lanzhou/lanzhou.conf
// (~/.config/lanzhou/lanzhou.conf); empty when there is no home.
QString stateFilePath();

// What a page keeps across restarts, in its own section of the state file: the controls it
// names and values it reads and writes itself. The state is saved a moment after it last
// changed and when the window closes, and read back by restore(); several windows and
// programs share the file safely (QSettings locks it). The file is the user's alone (0600):
// it may hold keys.
//
// A control is kept by its control name (its objectName), as what a user changes in it:
//   QLineEdit              its text
//   QPlainTextEdit         its text (CR LF), unless longer than the limit given
//   QComboBox              editable: its text and its list (recent entries); else its choice
//   QCheckBox, QRadioButton  whether it is ticked
//   QSpinBox               its value
//   QTabWidget, QTabBar    the tab shown
//
// Threads: the GUI thread only.
class PageState : public QObject {
    Q_OBJECT
public:
    // root: the page (or window) the controls are found under; group: its section ("post").
    PageState(QWidget* root, const QString& group);
    ~PageState() override;

    // Keeps the controls of root with these control names.
    void keep(const QList<const char*>& names);
    // Keeps one control; a text box only while its text is at most maxChars long (0: any).
    void keep(QWidget* control, qsizetype maxChars = 0);
    // Keeps a control only while when() holds; otherwise what was kept of it is forgotten
    // (a key, kept only when the user asks for it).
    void keepIf(QWidget* control, std::function<bool()> when);
    // A value the page reads and writes itself (rules, code pages); the page calls changed()
    // whenever it changes.
    void keepValue(const QString& key, std::function<QVariant()> read, std::function<void(const QVariant&)> write);

    // Puts back what was kept, value by value in the order they were named; a value never
    // kept leaves its control as it is.
    void restore();
    // Saves soon: changes in a row make one write.
    void changed();
    // Saves now.
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString key;
        std::function<QVariant()> read; // an invalid QVariant: nothing to keep now
        std::function<void(const QVariant&)> write;
    };
    void watch(QWidget* control);

    QPointer<QWidget> m_root;
    QString m_group;
    QList<Entry> m_entries;
    QTimer* m_delay;
    bool m_restoring = false;
};

} // namespace ui
