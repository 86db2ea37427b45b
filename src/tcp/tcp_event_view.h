#pragma once

#include "convert/text_codec.h"
#include "tcp/data_form.h"
#include "tcp/tcp_event_handler.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// What one TCP event shows, on the page and in lanzhou-cli tcp alike.
struct TcpEventShown {
    QString logMessage; // the log line's message

    enum class Entry { None, Add, Remove };
    Entry entry = Entry::None; // the change to the side's list of connections
    QString entryText; // for Add: "address:port"

    enum class Received { None, Append, Replace };
    Received received = Received::None; // what happens to the receive box
    QString receivedText;
};

// Turns the events of one side (the client pool or the server) into what they show. The two
// sides differ: the client's log lines carry the tag and the handle, it decodes text with the
// chosen charset, shows hex in dump layout and appends; the server names the event alone, reads
// text in the system code page, shows plain hex digits and replaces the box.
//
// Received text is decoded with one decoder per connection, so a character whose bytes arrive
// in two pieces is shown whole. Escaped text is written piece by piece, in the chosen charset
// on both sides: a character split between two pieces shows as the escapes of its bytes. Threads: any, one event at a
// time per connection.
class TcpEventView {
public:
    enum class Side { Client, Server };
    explicit TcpEventView(Side side);
    ~TcpEventView();
    TcpEventView(const TcpEventView&) = delete;
    TcpEventView& operator=(const TcpEventView&) = delete;

    // What is known of one event when it is shown.
    struct Event {
        TcpEvent event = kTcpClosed;
        quintptr handle = 0; // the connection (for sends too)
        qintptr tag = 0; // the client's connection tag
        QByteArray data; // the bytes of event 2
        DataForm form = DataForm::Hex; // the form chosen at the moment
        QString charset; // the chosen charset: the client's text, both sides' escaped text
        QString peer; // "address:port" of the connection, for event 1
    };
    TcpEventShown show(const Event& e);

private:
    QString receivedText(quintptr handle, const QByteArray& data, DataForm form, const QString& charset);

    struct Decoder {
        QString charset;
        CharsetStreamDecoder decoder;
    };
    const Side m_side;
    std::mutex m_mutex;
    QHash<quintptr, std::shared_ptr<Decoder>> m_decoders;
};
