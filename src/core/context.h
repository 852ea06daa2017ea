#pragma once

#include "core/clock.h"
#include "core/dialogs.h"
#include "core/form.h"
#include "core/programstate.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <memory>

// Everything one running program works on: the shared state, the form record, the seams and
// the two live objects (the scheduler timer and the serial port). Procedures take it by reference;
// tests build as many as they like.
class Context : public QObject
{
    Q_OBJECT

public:
    // dialogs: the seam to use; a ScriptedDialogs is made when none is given.
    explicit Context(std::unique_ptr<Dialogs> dialogs = nullptr, QObject *parent = nullptr);
    ~Context() override;

    ProgramState st;
    FormState form;
    Clock clock;
    QString appFolder; // the folder of the executable (or where tests put it), no trailing slash

    QTimer Timer1; // the scheduler clock
    QSerialPort MSComm1; // the unit's port
    int PortNumber = 0; // the port number last tried by OpenPort (0: never)
    // The reservation file last told missing; empty once it is found. Keeps the list check and
    // the rebuild that follows it from telling the same missing file twice.
    QString reservMissingTold;

    Dialogs &dialogs() { return *m_dialogs; }
    // Puts another seam in place and hands back the one that was there.
    std::unique_ptr<Dialogs> exchangeDialogs(std::unique_ptr<Dialogs> dialogs)
    {
        m_dialogs.swap(dialogs);
        return dialogs;
    }
    // The scripted seam when this context was made without one; nullptr otherwise.
    ScriptedDialogs *script() { return dynamic_cast<ScriptedDialogs *>(m_dialogs.get()); }

    // Procedures call this after changing a part of the form, so the window can show it.
    void changed(FormPart part) { Q_EMIT formChanged(part); }

Q_SIGNALS:
    void formChanged(FormPart part);
    // RunEntry emits this when an entry has finished and the busy sign is gone, so that a
    // scheduler tick that came due during the run can go on.
    void entryFinished();
    // RunEntry tells of every run it logs (the list check's dry runs are not told): as it
    // begins, with the pending fields describing the entry, and with its log line at the end.
    void entryStarted();
    void entryLogged(const QString &logLine);
    // Around every reading of the reservation and macro files in use (the load sequence, the
    // settings accept, a reload), so that whoever watches those files knows what was read.
    void filesLoading();
    void filesLoaded();

private:
    std::unique_ptr<Dialogs> m_dialogs;
};

// Where the sample reservation and macro files are: share/ravivar/examples beside an installed
// program, else the examples of the source tree the program was built from.
QString ExamplesFolder(const QString &appFolder);
// The message for a reservation or macro file that is not there: the path, " がありません", and
// on a second line where the samples are.
QString MissingFileText(const Context &ctx, const QString &path);
