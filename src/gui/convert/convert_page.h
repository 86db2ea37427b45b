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

// The "常用转换" page: converts the upper box into the lower one and back. What the user
// should know about a conversion (none chosen, characters that became "?") goes to the
// window's status bar; both boxes then keep what the conversion left in them.
class ConvertPage : public QObject
{
    Q_OBJECT
public:
    ConvertPage(QWidget* page, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest);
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
    QPlainTextEdit* m_encodeEdit = nullptr;
    QPlainTextEdit* m_decodeEdit = nullptr;
    QComboBox* m_combo = nullptr;
    QLineEdit* m_paramEdit = nullptr;
    QPushButton* m_encodeBtn = nullptr;
    QPushButton* m_decodeBtn = nullptr;
    QLabel* m_status = nullptr; // the window's status bar text; none outside a main window
    QString m_note;             // the last note this page showed there
    QThread* m_worker = nullptr;
};
