#pragma once

#include "app/notices.h"
#include "core/journal.h"
#include "desktop/notifier.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>

namespace ravivar {

class Link;

class TimeWatch;

// What the notices keep for one context, made by enableNotices.
class NoticesRuntime : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Journal journal;
    DesktopNotifier notifier;
    const Link *link = nullptr; // the link whose answers are journalled and told
    TimeWatch *timeWatch = nullptr;
    QList<DueEntry> missed;
    // The due moments journalled as 未実行 at start: one that runs after all (the clock was set
    // back) gets a correction.
    QHash<QDateTime, int> missedDue;
    // The record of the last session has a gap (it did not end with its end line): whether the
    // entries in missed ran cannot be told.
    bool missedUnsure = false;
    // Lines that could not be written yet, oldest first (at most UnwrittenKept): written before
    // the next line that can be.
    struct Unwritten
    {
        QDateTime at;
        QStringList fields;
    };
    QList<Unwritten> unwritten;
    qsizetype unwrittenDropped = 0;
    // What the system told before journalStart (a sleep lock refused at once): written after the
    // start line, so that a session's first line is always its start.
    QList<QStringList> beforeStart;
    bool sessionBegun = false; // journalStart has written the start line
    bool missedNotified = false; // notifyStartNotices has run
    bool started = false; // tellStartNotices has run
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

} // namespace ravivar
