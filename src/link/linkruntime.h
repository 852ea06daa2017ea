#pragma once

#include <QObject>
#include <QString>

#include "core/textfile.h"

class Context;

// What the link keeps beside the shared state for one context: the port lost while open (so a
// later check can bring it back) and a notice after each receive, so a check's wait can end the
// moment the answer is in.
class LinkRuntime : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QString openPath; // the device last opened
    QString lostPath; // the device of a port lost while open; empty when none is lost
    QString triedPath; // the device OpenPort last tried, opened or not
    // Texts go out in CP932 when the system can convert to it, else as plain ASCII only.
    bool cp932 = cp932Available();

Q_SIGNALS:
    void received(); // RxBuffer has been updated by the receive handler
    void sent(const QString &text); // a text went out to the unit
    void checked(bool answered); // a connection check has ended
};

// The context's link runtime, made on first use.
LinkRuntime &linkRuntime(Context &ctx);
