#include "tcp/data_box.h"

#include "base/line_breaks.h"

// Edit boxes give their lines back with CR LF whatever was put in: texts are compared with
// every line break as LF.

void DataBox::shown(const QByteArray& bytes, const QString& text)
{
    m_bytes = bytes;
    m_text = withLineFeeds(text);
}

void DataBox::appended(const QByteArray& bytes, const QString& text)
{
    m_bytes += bytes;
    m_text += withLineFeeds(text);
}

void DataBox::clear()
{
    m_bytes.clear();
    m_text.clear();
}

bool DataBox::unchanged(const QString& currentText) const
{
    return withLineFeeds(currentText) == m_text;
}

QByteArray DataBox::bytes(const QString& currentText, DataForm form, const QString& charset) const
{
    return unchanged(currentText) ? m_bytes : dataform::readLoosely(currentText, form, charset);
}

bool DataBox::sendBytes(const QString& currentText, DataForm form, QByteArray* bytes, bool* lossy,
                        const QString& charset) const
{
    if (lossy)
        *lossy = false;
    if (unchanged(currentText)) {
        *bytes = m_bytes;
        return true;
    }
    return dataform::read(currentText, form, bytes, lossy, charset);
}

QString DataBox::convert(const QString& currentText, DataForm from, DataForm to, const QString& charset)
{
    const QByteArray kept = bytes(currentText, from, charset);
    const QString text = dataform::write(kept, to, charset);
    shown(kept, text);
    return text;
}
