// What the editor's tests share: one headless application, a temporary data folder and
// settings store per test, and dialogs answered from a script instead of by a person.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

#include "editor/EditorDialogs.h"

namespace corvane::editor::test {

// The application every test runs in: made by the test environment before the first test
// (offscreen unless a display platform was chosen) and ended after the last.
QApplication& Application();

inline void WriteFile(const QString& Path, const QByteArray& Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
  File.write(Bytes);
}

inline QByteArray ReadFile(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The completion data the tests use: two object types, Format on line 5 of the function list.
inline void WriteMetaData(const QString& Folder) {
  WriteFile(Folder + "objnames.lul", "TCorvaneUser\nTStringList\nSession\n");
  WriteFile(Folder + "funcnames.lul", "AddToLog\nFileExists\nFileCopy\nExecApp\nFormat\n");
  WriteFile(Folder + "funcparams.lul",
            "\"S: string\"\n\"FileName: string\"\n\"Src: string\", \"Dst: string\"\n"
            "\"App: string\", \"Params: string\"\n\"Fmt: string\", \"Args: array of const\", \"Extra: integer\"\n");
  WriteFile(Folder + "TCorvaneUser.lul", "\\style{+B}LoadFromDB\\style{-B}(uid: string): boolean\nSaveChanges\nUsername\n");
  WriteFile(Folder + "TCorvaneUser.met", "LoadFromDB\nSaveChanges\nUsername\n");
  WriteFile(Folder + "TStringList.lul", "Add\nCount\n");  // no .met: never offered
  WriteFile(Folder + "Session.sublul", "canGetFile\ncanPutFile\n");
  WriteFile(Folder + "Session.submet", "canGetFile\ncanPutFile\n");
}

// A temporary data folder ($CORVANE_DATA_DIR) with completion data and an own settings store.
class TEditorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Application();
    ASSERT_TRUE(FTemp.isValid());
    FData = FTemp.path() + "/data/";
    qputenv("CORVANE_DATA_DIR", FData.toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FTemp.path() + "/settings");
    WriteMetaData(FData + "MetaData/");
  }
  void TearDown() override { qunsetenv("CORVANE_DATA_DIR"); }

  QString Path(const QString& Name) const { return FTemp.path() + "/" + Name; }

  QTemporaryDir FTemp;
  QString FData;
};

// Answers from queues; a question without an answer fails the test.
class TScriptedDialogs : public TEditorDialogs {
public:
  std::deque<QMessageBox::StandardButton> SaveAnswers;
  std::deque<QString> FileAnswers;
  QStringList Asked;  // what was asked, in order ("AskSave", "Save:<start>", "Open", "Template:<folder>")
  QStringList Messages;
  QString PdfFile;    // where a confirmed print goes
  int Beeps = 0;

  QMessageBox::StandardButton AskSave(QWidget*) override {
    Asked << "AskSave";
    if (SaveAnswers.empty()) {
      ADD_FAILURE() << "unexpected save question";
      return QMessageBox::Cancel;
    }
    const auto Answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return Answer;
  }
  QString OpenFileName(QWidget*, const QString&, const QString&) override {
    Asked << "Open";
    return NextFile();
  }
  QString SaveFileName(QWidget*, const QString& Start, const QString&, const QString&) override {
    Asked << "Save:" + Start;
    return NextFile();
  }
  QString TemplateFileName(QWidget*, const QString& Folder, const QString&) override {
    Asked << "Template:" + Folder;
    return NextFile();
  }
  void Information(QWidget*, const QString& Text) override { Messages << Text; }
  void Error(QWidget*, const QString& Text) override { Messages << "Error: " + Text; }
  bool ConfirmPrint(QWidget*, QPrinter& Printer) override {
    if (PdfFile.isEmpty()) return false;
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(PdfFile);
    return true;
  }
  void Beep() override { ++Beeps; }

private:
  QString NextFile() {
    if (FileAnswers.empty()) return {};
    QString Answer = FileAnswers.front();
    FileAnswers.pop_front();
    return Answer;
  }
};

// Waits, processing events, until Condition holds or a few seconds have passed.
inline bool WaitFor(const std::function<bool()>& Condition, int Milliseconds = 5000) {
  return QTest::qWaitFor(Condition, Milliseconds);
}

}  // namespace corvane::editor::test
