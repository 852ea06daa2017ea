#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

// Text files as the program reads and writes them: UTF-8 when the bytes are valid UTF-8
// (a BOM is dropped), otherwise CP932; CRLF or LF on reading, CRLF on writing.
enum class TextEncoding { Utf8, Utf8Bom, Cp932 };

struct TextFile
{
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

bool fileExists(const QString &path);
TextEncoding detectEncoding(const QByteArray &bytes);
QString decodeText(const QByteArray &bytes, TextEncoding encoding);
QByteArray encodeText(const QString &text, TextEncoding encoding);
// Whether the system's converter knows CP932 (a C library without it gives no bytes at all).
bool cp932Available();
QStringList splitLines(const QString &text); // CRLF, LF or a lone CR; no empty last line

// nullopt when the file cannot be opened; error (if given) then holds the system's reason.
std::optional<TextFile> readTextFile(const QString &path, QString *error = nullptr);
// Writes lines with CRLF after each, through a temporary file renamed over the target, so a
// crash never leaves a half-written file. False (with the reason) when it cannot be written.
bool writeTextFile(
    const QString &path, const QStringList &lines, TextEncoding encoding, QString *error = nullptr);
// The same atomic write for bytes made elsewhere (an edited file that keeps its own line ends).
bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace ravivar
