#include "core/dialogs.h"

Dialogs::~Dialogs() = default;

void ScriptedDialogs::message(const QString &text, const QString &title)
{
    shown.append({Kind::Message, text, title, {}});
}

bool ScriptedDialogs::okCancel(const QString &text, const QString &title)
{
    shown.append({Kind::OkCancel, text, title, {}});
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

bool ScriptedDialogs::yesNo(const QString &text, const QString &title)
{
    shown.append({Kind::YesNo, text, title, {}});
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

std::optional<QString> ScriptedDialogs::openFile(const QString &initialFolder,
                                                 const QString &filter, const QString &presetName)
{
    shown.append({Kind::OpenFile, initialFolder, filter, presetName});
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
    shown.clear();
}
