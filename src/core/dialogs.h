#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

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
    // A question with buttons of its own, the first the default: the index of the button
    // chosen, `escape` when the box is closed without one. Where no one can answer, `escape`.
    virtual int choose(
        const QString &text, const QString &title, const QStringList &buttons, int escape);
    // The file-open dialog; nullopt when the user cancels.
    virtual std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName)
        = 0;
};

// The seam of a context where no one can be asked: nothing is shown, every question gets its
// escape answer. Procedures below the app return what they would tell, so none reaches it.
class NoOneToAsk : public Dialogs
{
public:
    void message(const QString &text, const QString &title) override;
    bool okCancel(const QString &text, const QString &title) override;
    bool yesNo(const QString &text, const QString &title) override;
    std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName) override;
};

} // namespace ravivar
