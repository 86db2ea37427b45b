#include "tcp/tcp_event_view.h"

#include "convert/byte_hex_helper.h"
#include "convert/text_codec.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_texts.h"

#include <mutex>

TcpEventView::TcpEventView(Side side)
    : m_side(side)
{
}

TcpEventView::~TcpEventView() = default;

TcpEventShown TcpEventView::show(const Event& e)
{
    const bool client = m_side == Side::Client;
    const quintptr handle = e.handle;
    TcpEventShown shown;
    shown.logMessage = client ? tcptext::clientEvent(e.event, handle, e.tag) : tcptext::serverEvent(e.event);
    switch (e.event) {
    case kTcpConnectFailed:
    case kTcpClosed: {
        std::lock_guard lock(m_mutex);
        m_decoders.remove(handle);
        if (e.event == kTcpClosed)
            shown.entry = TcpEventShown::Entry::Remove;
        break;
    }
    case kTcpConnected: {
        // A handle is reused by later connections on its slot; they start afresh.
        std::lock_guard lock(m_mutex);
        m_decoders.remove(handle);
        shown.entry = TcpEventShown::Entry::Add;
        shown.entryText = e.peer;
        break;
    }
    case kTcpReceived:
        shown.receivedText = receivedText(handle, e.data, e.form, e.charset);
        if (!shown.receivedText.isEmpty())
            shown.received = client ? TcpEventShown::Received::Append : TcpEventShown::Received::Replace;
        break;
    default:
        break;
    }
    return shown;
}

QString TcpEventView::receivedText(quintptr handle, const QByteArray& data, DataForm form, const QString& charset)
{
    const bool client = m_side == Side::Client;
    if (form != DataForm::Text) {
        // A decoder left from text received earlier would join bytes that never met.
        {
            std::lock_guard lock(m_mutex);
            m_decoders.remove(handle);
        }
        if (form == DataForm::Escaped)
            return dataform::write(data, form, charset);
        const ByteHexHelper hex;
        if (form == DataForm::List)
            return hex.BytesToHex(data, true);
        return client ? hex.BytesToHexDump(data) : hex.BytesToHex(data);
    }
    // The server reads text in the system code page, the client in the chosen charset.
    const QString name = client ? charset : QStringLiteral("GBK");
    std::shared_ptr<Decoder> decoder;
    {
        std::lock_guard lock(m_mutex);
        decoder = m_decoders.value(handle);
        if (!decoder || decoder->charset != name) {
            decoder = std::make_shared<Decoder>(Decoder {name, TextCodec().StreamDecoder(name)});
            m_decoders.insert(handle, decoder);
        }
    }
    if (!decoder->decoder.isValid())
        return QString();
    return decoder->decoder.decode(data);
}
