#pragma once

#include "tcp/data_form.h"

#include <QByteArray>
#include <QString>

// The bytes behind one data box of the TCP page (send or receive). The box shows them in a
// form, and text cannot show every byte (a zero byte ends it, GBK decodes not every sequence),
// so as long as the box still holds the text last written into it, its bytes are taken from
// here rather than read back from that text. Switching forms back and forth therefore gives
// the same bytes back, however often it is done. Once the user edits the box, its text is
// what counts. Threads: one thread (the GUI thread).
class DataBox {
public:
    // The box was set to text, written from bytes.
    void shown(const QByteArray& bytes, const QString& text);
    // Text written from bytes was added at the end of the box.
    void appended(const QByteArray& bytes, const QString& text);
    void clear();

    // The bytes behind the box's current text, read in the form the text is written in: the
    // kept bytes while the text is unchanged, otherwise the text read as the converters read it.
    // charset: the escaped form's.
    QByteArray bytes(const QString& currentText, DataForm form, const QString& charset = QString()) const;
    // The same for a send: an edited text is read strictly; false when it is not valid in the
    // form. lossy as for dataform::read.
    bool sendBytes(const QString& currentText, DataForm form, QByteArray* bytes, bool* lossy = nullptr,
                   const QString& charset = QString()) const;
    // The box's text rewritten from the form it is in into another; the bytes are kept.
    QString convert(const QString& currentText, DataForm from, DataForm to, const QString& charset = QString());

private:
    bool unchanged(const QString& currentText) const;

    QByteArray m_bytes;
    QString m_text; // with "\n" for every line break
};
