#pragma once

#include "core/dialogs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace ravivar {

// The real boxes: QMessageBox for messages and questions, QFileDialog for choosing a file.
class QtDialogs : public Dialogs
{
public:
    // The boxes are centred on this window while it is on the screen.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void message(const QString &text, const QString &title) override;
    bool okCancel(const QString &text, const QString &title) override;
    bool yesNo(const QString &text, const QString &title) override;
    int choose(const QString &text, const QString &title, const QStringList &buttons,
        int escape) override;
    std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName) override;

    // "Desc|pattern|Desc|pattern…" as the file dialog's name filters. Patterns match without
    // regard to case, and "*.*" takes every file, names without a dot included.
    static QStringList nameFilters(const QString &filter);

private:
    QWidget *parent() const;
    QPointer<QWidget> m_parent;
};

} // namespace ravivar
