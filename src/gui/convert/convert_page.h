#pragma once

#include "base/background_job.h"
#include "convert/cipher_items.h"
#include "convert/conversion.h"

#include <QObject>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TextCodec;
class ByteHexHelper;
class CipherPanel;
class DigestHelper;
class JobButtons;
class StatusLine;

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
// should know about a conversion (none chosen, text the item cannot read, characters that
// became "?") goes to the page's status text; a conversion that cannot be done leaves both
// boxes as they are, and one that is done replaces the other box's text as one step that
// Ctrl+Z takes back. The cipher items (after the page's own, see convert/cipher_items.h) read
// their parameters from a panel over the lower box.
//
// A conversion runs through the page's job: off the GUI thread (a 100 MB input takes a
// while), its button reading "停止" meanwhile, which or Esc stops it; closing the window
// stops it too.
class ConvertPage : public QObject {
    Q_OBJECT
public:
    ConvertPage(QWidget* page, StatusLine& status, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest);
    ~ConvertPage() override;

    bool isBusy() const { return m_job.isRunning(); }

private:
    void convert(bool upward);
    void convertCipher(cipher::Item item, bool upward);
    void finish(bool upward, const Conversions::Outcome& outcome);
    void showNote(const QString& note);

    QWidget* m_page;
    StatusLine& m_status;
    Conversions m_conversions;
    const ConvertControls m_ui;
    CipherPanel* m_cipherPanel;
    // Last: its work uses m_conversions, so it ends before that goes.
    BackgroundJob m_job;
    JobButtons* m_buttons = nullptr;
};
