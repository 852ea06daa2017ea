#pragma once

#include <QList>
#include <QString>
#include <optional>

// Every modal box goes through this seam: the window shows real boxes, tests script the answers
// and read back what was shown, so no box ever blocks a test.
class Dialogs
{
public:
    virtual ~Dialogs();

    // A message with a single OK button.
    virtual void message(const QString &text, const QString &title) = 0;
    // OK and Cancel: true for OK.
    virtual bool okCancel(const QString &text, const QString &title) = 0;
    // Yes and No: true for Yes.
    virtual bool yesNo(const QString &text, const QString &title) = 0;
    // The file-open dialog; nullopt when the user cancels.
    virtual std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName)
        = 0;
};

// Answers from a script and a record of every box shown.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, OkCancel, YesNo, OpenFile };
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
    std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName) override;

    QList<Shown> shown;
    QList<bool> answers; // taken in order by okCancel and yesNo
    bool defaultAnswer = true; // when the script has run out
    QList<std::optional<QString>> files; // taken in order by openFile; cancel when empty

    QStringList texts() const;
    void clear();
};
