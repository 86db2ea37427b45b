#pragma once

#include "convert/conversion.h"

#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
class QWidget;
class TextCodec;
class ByteHexHelper;
class DigestHelper;

// The page's controls, bound by their names in the window layout when the page is built.
struct ConvertControls {
    QPlainTextEdit* encodeEdit;
    QPlainTextEdit* decodeEdit;
    QComboBox* combo;
    QLineEdit* paramEdit;
    QPushButton* encodeBtn;
    QPushButton* decodeBtn;
};

// The "常用转换" page: converts the upper box into the lower one and back. What the user
// should know about a conversion (none chosen, characters that became "?") goes to the
// window's status bar; both boxes then keep what the conversion left in them.
class ConvertPage : public QObject
{
    Q_OBJECT
public:
    // statusText is the window's status line, which the pages share; null outside a window.
    ConvertPage(QWidget* page, QLabel* statusText, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest);
    ~ConvertPage() override;

private:
    // Runs the selected conversion off the GUI thread (a 10 MB input takes a moment) with
    // both buttons disabled; the result is written on the GUI thread when it is ready.
    void convert(bool upward);
    void setBusy(bool busy);
    // Shows note in the status bar; an empty note takes back only a note of this page, so
    // what another page said there stays.
    void showNote(const QString& note);

    Conversions m_conversions;
    const ConvertControls m_ui;
    QLabel* m_status; // the window's status bar text; none outside a main window
    QString m_note;             // the last note this page showed there
    QThread* m_worker = nullptr;
};
