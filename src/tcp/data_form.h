#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The forms in which the TCP page and lanzhou-cli tcp write bytes as text and read typed
// text as bytes. The numbers are the page's own.
enum class DataForm {
    Hex = 0, // two upper-case digits per byte
    Text = 1, // the bytes as text in the system code page
    List = 2, // "{65,66}"
    Escaped = 3, // text with \xNN, \r, \n, \t, \0 and \\ for bytes, the rest in a charset
};

namespace dataform {

// The form's name as its radio button shows it.
QString name(DataForm form);

// Typed text read strictly, as a send reads it: false, and no bytes, for text that is not
// valid in the form, so that nothing the user did not type is ever sent.
// Hex: digits 0-9 A-F a-f with blanks and line breaks anywhere; an odd count reads as if a
// "0" stood in front ("414" is 04 14). List: "{", decimal values 0-255 separated by ",",
// "}", blanks and line breaks allowed around each part; "{}" and the empty text are no bytes.
bool readHex(QStringView text, QByteArray* bytes);
bool readList(QStringView text, QByteArray* bytes);
// Text: its bytes in the system code page; lossy, when given, tells whether a character had
// no byte form there and was written as "?".
QByteArray textBytes(const QString& text, bool* lossy = nullptr);
// Escaped: "\xNN" (two hex digits), "\r", "\n", "\t", "\0" and "\\" stand for their
// bytes, everything else is text in the charset (named as for TextCodec::ConvertCharset;
// empty or unknown: the system code page). A backslash followed by anything else makes the
// text invalid. lossy as for textBytes, for the charset.
bool readEscaped(QStringView text, const QString& charset, QByteArray* bytes, bool* lossy = nullptr);
// The bytes written so that readEscaped gives them back, whatever they are: text where the
// charset reads them as text that writes back to the same bytes, an escape for every other
// byte, for control bytes and for the backslash.
QString writeEscaped(const QByteArray& bytes, const QString& charset);

// The one of the forms above that the form names; charset is the escaped form's. lossy as
// for textBytes.
bool read(const QString& text, DataForm form, QByteArray* bytes, bool* lossy = nullptr,
          const QString& charset = QString());

// Text read as the converters read it, for a box whose form is being switched: any text
// gives bytes, however little sense it makes (a backslash that starts no escape is text).
QByteArray readLoosely(const QString& text, DataForm form, const QString& charset = QString());

// The bytes written as the page's data boxes show them: hex in dump layout (pairs followed by
// a space, every 16th by CR LF), text up to the first zero byte, the list form, escaped text
// on one line.
QString write(const QByteArray& bytes, DataForm form, const QString& charset = QString());

} // namespace dataform
