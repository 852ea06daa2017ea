/*
 * Answers the Dialogs calls from lists a test fills and records each box in shown. Each box but
 * openFile calls whileShown after it is recorded and before it is answered; answers, choices and
 * files are taken from the front, with defaultAnswer or cancel once they run out.
 */
#include "support/scripteddialogs.h"


using namespace ravivar;

void ScriptedDialogs::message(const QString &text, const QString &title)
{
    shown.append({ Kind::Message, text, title, {} });
    if (whileShown)
        whileShown(shown.constLast());
}

bool ScriptedDialogs::okCancel(const QString &text, const QString &title)
{
    shown.append({ Kind::OkCancel, text, title, {} });
    if (whileShown)
        whileShown(shown.constLast());
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

bool ScriptedDialogs::yesNo(const QString &text, const QString &title)
{
    shown.append({ Kind::YesNo, text, title, {} });
    if (whileShown)
        whileShown(shown.constLast());
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

int ScriptedDialogs::choose(
    const QString &text, const QString &title, const QStringList &named, int escape)
{
    shown.append({ Kind::Choose, text, title, {} });
    buttons.append(named);
    if (whileShown)
        whileShown(shown.constLast());
    if (!choices.isEmpty())
        return choices.takeFirst();
    // With no choice left, defaultAnswer picks button 0, and without it the escape value is
    // returned.
    return defaultAnswer ? 0 : escape;
}

std::optional<QString> ScriptedDialogs::openFile(
    const QString &initialFolder, const QString &filter, const QString &presetName)
{
    shown.append({ Kind::OpenFile, initialFolder, filter, presetName });
    return files.isEmpty() ? std::nullopt : files.takeFirst();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out.append(s.text);
    return out;
}

void ScriptedDialogs::clear()
{
    // Only the record is cleared; unused answers, choices and files stay queued.
    shown.clear();
    buttons.clear();
}

std::unique_ptr<Context> scriptedContext(ScriptedDialogs **script)
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // *script points at the dialogs the Context is given.
    if (script)
        *script = dialogs.get();
    return std::make_unique<Context>(std::move(dialogs));
}
