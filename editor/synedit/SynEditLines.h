// Script files as line lists: read whole, with a byte-order mark recognised (UTF-8, UTF-16),
// written whole as UTF-8 with one line break after each line, which is how the script
// interpreter reads them.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace corvane::editor {

// Text of a file's bytes: by its byte-order mark; without one UTF-8 when the bytes are valid
// UTF-8, else the ANSI code page (scripts written by older tools).
QString DecodeScriptText(QByteArrayView Bytes);

// The file's lines (a break is CR LF, LF or CR; a final break ends the last line).
// EFOpenError or EReadError with the file's name and the system's reason.
QStringList LoadLines(const QString& FileName);
// Replaces the file as a whole, so a failed write leaves the old file as it was.
// EFOpenError or EWriteError with the file's name and the system's reason.
void SaveLines(const QString& FileName, const QStringList& Lines);

}  // namespace corvane::editor
