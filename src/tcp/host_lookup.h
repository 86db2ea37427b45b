#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Finds the first IPv4 address of a host name, as dotted text ("" when the name does not
// resolve; a dotted address gives itself).
//
// lookup() asks on a thread of its own, so a slow resolver never holds up the caller, and
// hands the answer to the receiver's thread. A lookup still running when its HostLookup is
// destroyed finishes unseen: nothing waits for it, and its answer is dropped.
class HostLookup {
public:
    explicit HostLookup(QObject* receiver);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    void lookup(const QString& name, std::function<void(const QString& address)> done);

    // The same, waiting for the answer.
    static QString resolve(const QString& name);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
