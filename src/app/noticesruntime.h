#pragma once

#include "app/notices.h"
#include "core/journal.h"
#include "desktop/notifier.h"

#include <QObject>
#include <QStringList>
#include <optional>

class TimeWatch;

// What the notices keep for one context, made by EnableNotices.
class NoticesRuntime : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Journal journal;
    DesktopNotifier notifier;
    TimeWatch *timeWatch = nullptr;
    std::optional<bool> linkAnswered; // the last check's answer; nullopt before the first
    QList<DueEntry> missed;
    bool started = false; // TellStartNotices has run
    bool unwritableTold = false;
    QString boxToShow; // a message waiting for a moment when no entry runs
};

// The context's notices; nullptr while they are off.
NoticesRuntime *noticesRuntime(Context &ctx);
