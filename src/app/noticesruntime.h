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
    bool checkingAhead = false; // a check ahead of a due entry tells its own failure
    bool lostTold = false; // a "link lost" notice went out, so its "back" may follow
    // The last run's failure (its mark and meaning), until a run goes well or the user looks.
    QString runFailure;

Q_SIGNALS:
    // The state the status icon shows (the link, the last run's failure) has changed.
    void alertChanged();
};

// The context's notices; nullptr while they are off.
NoticesRuntime *noticesRuntime(Context &ctx);
