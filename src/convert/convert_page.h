#pragma once

#include "convert/conversion.h"

#include <QObject>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
class QWidget;
class TextCodec;
class ByteHexHelper;
class DigestHelper;

// The "常用转换" page: converts the upper box into the lower one and back.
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

    Conversions m_conversions;
    QPlainTextEdit* m_encodeEdit = nullptr;
    QPlainTextEdit* m_decodeEdit = nullptr;
    QComboBox* m_combo = nullptr;
    QLineEdit* m_paramEdit = nullptr;
    QPushButton* m_encodeBtn = nullptr;
    QPushButton* m_decodeBtn = nullptr;
    QThread* m_worker = nullptr;
};
