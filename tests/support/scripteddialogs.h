#pragma once

#include "core/context.h"
#include "core/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

using namespace ravivar;

// The test double of the dialogs seam: answers from a script and a record of every box shown.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, OkCancel, YesNo, Choose, OpenFile };
    struct Shown
    {
        Kind kind;
        QString text; // for OpenFile: the initial folder
        QString title; // for OpenFile: the filter
        QString preset; // for OpenFile: the file name filled in
    };

    void message(const QString &text, const QString &title) override;
    bool okCancel(const QString &text, const QString &title) override;
    bool yesNo(const QString &text, const QString &title) override;
    int choose(const QString &text, const QString &title, const QStringList &buttons,
        int escape) override;
    std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName) override;

    QList<Shown> shown;
    QList<QStringList> buttons; // of each choose(), in order
    QList<int> choices; // taken in order by choose(); else 0 when defaultAnswer, escape if not
    QList<bool> answers; // taken in order by okCancel and yesNo
    bool defaultAnswer = true; // when the script has run out
    QList<std::optional<QString>> files; // taken in order by openFile; cancel when empty
    // Runs while a box is open, before it is answered: a test may wait in it (as a user who
    // leaves the box open) with an event loop of its own.
    std::function<void(const Shown &)> whileShown;

    QStringList texts() const;
    void clear();
};

// A context whose dialogs are scripted; *script (when given) is set to them.
std::unique_ptr<Context> scriptedContext(ScriptedDialogs **script = nullptr);
