/*
 * Converts between script files and line lists. Loading runs from raw bytes through decoding and
 * break normalising to a split; saving joins the lines again, and failures on either path are
 * thrown with file name and reason.
 */
#include "editor/synedit/SynEditLines.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/Charset.h"
#include "platform/Exceptions.h"

namespace corvane::editor {

namespace {

std::string Describe(const char* What, const QString& FileName, const QString& Reason) {
  return platform::FormatText("%s \"%s\". %s", What, FileName.toUtf8().constData(), Reason.toUtf8().constData());
}

}  // namespace

QString DecodeScriptText(QByteArrayView Bytes) {
  if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.sliced(3));
  if (Bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE).decode(Bytes.sliced(2));
  if (Bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE).decode(Bytes.sliced(2));
  // Stateless makes a sequence cut off at the end count as an error too. The check must follow the
  // assignment to Text, which runs the conversion.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(Bytes);
  if (!Utf8.hasError()) return Text;
  return QString::fromStdString(platform::AnsiToUTF8(std::string_view(Bytes.data(), static_cast<size_t>(Bytes.size()))));
}

QStringList LoadLines(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    throw platform::EFOpenError(Describe("Cannot open file", FileName, File.errorString()));
  }
  const QByteArray Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError) {
    throw platform::EReadError(Describe("Cannot read file", FileName, File.errorString()));
  }
  QString Text = DecodeScriptText(Bytes);
  // CR LF goes first; otherwise the CR replacement would make two breaks of it.
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text.replace(u'\r', u'\n');
  if (Text.endsWith(u'\n')) Text.chop(1);
  // An empty file gives no lines, while a lone line break gives one empty line.
  return Text.isEmpty() && Bytes.isEmpty() ? QStringList() : Text.split(u'\n');
}

void SaveLines(const QString& FileName, const QStringList& Lines) {
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) {
    throw platform::EFOpenError(Describe("Cannot create file", FileName, File.errorString()));
  }
  QByteArray Bytes;
  for (const QString& Line : Lines) {
    Bytes += Line.toUtf8();
    Bytes += '\n';
  }
  // After a short write commit is skipped, so the old file is not replaced.
  if (File.write(Bytes) != Bytes.size() || !File.commit()) {
    throw platform::EWriteError(Describe("Cannot write file", FileName, File.errorString()));
  }
}

}  // namespace corvane::editor
