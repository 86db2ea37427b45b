#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

// The window's status line, handed to every page. Each page keeps a text of its own there,
// and the line shows the text of the page that is shown: what one page said does not stay
// when the user turns to another.
//
// Threads: the GUI thread only.
class StatusLine : public QObject {
    Q_OBJECT
public:
    // label: the line's text, in the window's status bar (or anywhere, outside a window).
    explicit StatusLine(QLabel* label, QObject* parent = nullptr);

    // Sets page's text, shown at once when page is the one shown, with the tooltip the line
    // shows along with it (none when empty).
    void setText(QWidget* page, const QString& text, const QString& toolTip = QString());
    QString text(QWidget* page) const;
    // The window shows page now: its text goes on the line.
    void showPage(QWidget* page);

    // The status bar the line sits in, for a page's own widgets there (a progress bar, say);
    // null outside a window.
    QStatusBar* bar() const;
    QLabel* label() const;

private:
    QPointer<QLabel> m_label;
    QPointer<QWidget> m_shown;
    QHash<QWidget*, QString> m_texts;
    QHash<QWidget*, QString> m_toolTips;
};
