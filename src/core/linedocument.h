#pragma once

#include "core/textfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ravivar {

// A text file held line by line for editing: every line keeps the bytes it was read with and its
// own line end, so that saving writes back byte for byte what was not edited. An edited or new
// line is written in the file's encoding; a text that encoding cannot hold is refused.
class LineDocument
{
public:
    struct Line
    {
        QString text;
        QByteArray bytes; // as read or as encoded, without the line end
        QByteArray ending; // "\r\n", "\n", "\r" or empty (the last line without one)
    };

    // Reads the file; false (with the reason) when it cannot be read. A missing file gives an
    // empty UTF-8 document with CRLF line ends, made on the first save.
    bool load(const QString &path, QString *error = nullptr);

    const QString &path() const { return m_path; }
    TextEncoding encoding() const { return m_encoding; }
    int size() const { return int(m_lines.size()); }
    const QString &text(int i) const { return m_lines.at(i).text; }
    const QList<Line> &lines() const { return m_lines; }
    QStringList texts() const;

    // Why text cannot be written in this file's encoding; nullopt when it can.
    std::optional<QString> refusal(const QString &text) const;
    // Replace, insert or remove one line; false (with the reason) when the text is refused or
    // holds a line break. A CP932 file takes the CP932 forms of 〜, −…: why then tells so.
    bool setText(int i, const QString &text, QString *why = nullptr);
    bool insert(int i, const QString &text, QString *why = nullptr);
    void remove(int i);
    // For undo: the lines as they were at one moment.
    void setLines(const QList<Line> &lines) { m_lines = lines; }

    // The file's bytes as they would be saved.
    QByteArray bytes() const;
    bool modified() const { return bytes() != m_diskBytes; }
    // Whether the file on disk is no longer what was read or last saved.
    bool changedOnDisk() const;
    // The user keeps the edit over the file as it is on disk now: the next save writes it there.
    void keepOverDisk();

    enum class SaveResult { Saved, ChangedOnDisk, Failed };
    // Writes through a temporary file renamed over the file; refuses to overwrite a file changed
    // on disk unless force is set.
    SaveResult save(bool force = false, QString *error = nullptr);

private:
    std::optional<QByteArray> encodeLine(const QString &text, QString *why) const;
    QString writtenForm(const QString &text) const;
    void noteForms(const QString &text, QString *note) const;

    QString m_path;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QByteArray m_newEnding = "\r\n";
    QList<Line> m_lines;
    QByteArray m_diskBytes; // what the file held when read or last saved
    bool m_existed = false;
};

} // namespace ravivar
