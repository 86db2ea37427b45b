#pragma once

#include <QObject>

class QWidget;
class TcpClientObject;
class TcpServerObject;
class LockObject;

// The "TCP调试" page: talks to peers as a client and as a server.
class TcpPage : public QObject
{
    Q_OBJECT
public:
    TcpPage(QWidget* page, TcpClientObject& client, TcpServerObject& server, LockObject& locks);
    ~TcpPage() override;
};
