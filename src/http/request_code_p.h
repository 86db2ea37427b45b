#pragma once

#include <QByteArray>
#include <QString>

// The Easy Language snippet that repeats one request with the _WinHttp2 class, built
// line by line as the send goes; every line ends with CR LF.
class RequestCode {
public:
    // Starts anew with the version line and the declarations of the Winhttp routine.
    void start();
    // Adds one line, which already ends with CR LF.
    void append(const QString& line);
    const QString& text() const { return m_text; }

    // The lines of each step of a send.
    static QString urlLine(const QString& url);
    static QString bodyLine(const QString& body);
    static QString openLine(bool isPost);
    // With the method named: "http.open(url , 假, 真, \"PUT\")".
    static QString openLine(bool isPost, const QString& method);
    static QString proxyLine(const QString& proxy);
    static QString ignoreErrorLine(bool ignore);
    static QString locationLine(bool forbid);
    static QString headerLine(const QString& name, const QString& value);
    // The conversion, the send and the three read-back lines.
    static QString sendLines();
    // The same with the body's bytes written out as a byte set.
    static QString sendLines(const QByteArray& bodyBytes);

private:
    QString m_text;
};
