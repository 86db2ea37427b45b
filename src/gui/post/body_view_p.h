#pragma once

#include "http/body_text.h"

#include <QObject>
#include <QPlainTextEdit>

class QScrollBar;

// Shows an answer body in the edit box PostRequestBodyEdit. A body of up to kWholeLength
// whose lines all fit in a row is set into the box whole, as any text. A larger one would
// take the box seconds and several times its size to hold, so the box then holds only the
// rows around the place shown (kWindowRows of them) and is read-only, without line
// wrapping; its scroll bar is replaced by one that spans every row of the body
// ("PostRequestBodyScrollBar"), and the rows are replaced as the user scrolls, by that bar,
// the wheel or the keys.
//
// GUI thread only.
class BodyView : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kWholeLength = 1024 * 1024;
    static constexpr qsizetype kWindowRows = 300;

    explicit BodyView(QPlainTextEdit* edit);

    // text has its rows indexed.
    void show(const BodyText& text);
    // The row at the top of the box, counted over the whole body.
    qsizetype topRow() const;
    // Scrolls so that row is at the top (as far as the rows after it allow).
    void scrollTo(qsizetype row);
    // Whether the box holds only some rows of the body.
    bool isWindowed() const { return m_windowed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterWindowed();
    void leaveWindowed();
    void fill(qsizetype row);
    void followEdit(int value);
    void updateRange();
    int visibleRows() const;

    QPlainTextEdit* m_edit;
    QWidget* m_viewport;
    QScrollBar* m_bar = nullptr;
    BodyText m_text;
    bool m_windowed = false;
    bool m_filling = false;
    qsizetype m_first = 0; // the first row the box holds
    qsizetype m_count = 0; // how many it holds
    // The box's own settings, put back when a small body follows a large one.
    bool m_readOnly = false;
    QPlainTextEdit::LineWrapMode m_wrap = QPlainTextEdit::WidgetWidth;
    Qt::ScrollBarPolicy m_barPolicy = Qt::ScrollBarAsNeeded;
};
