// The background keyword scan: after every change of the script it takes a copy of the text
// (on the main thread), walks its identifiers with a Pascal highlighter of its own and records
// each variable whose next identifier is a known object type ("var x: TStringList",
// "u := TCorvaneUser.Create"). Only a scan that ends without a further change hands its pairs
// over (on the main thread). The thread never waits for the main thread, so the main thread
// may stop it and wait for it at any time.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

#include "editor/CompletionData.h"

class QObject;

namespace corvane::editor {

class TScanKeywordThread {
public:
  struct TState;

  // FetchSource and PublishKeywords run on Owner's thread, and only until the scan is shut down;
  // Owner must outlive this object. Without a Pascal highlighter the thread ends at its first signal.
  TScanKeywordThread(QObject& Owner, bool PascalHighlighter, QStringList Objects,
                     std::function<QString()> FetchSource, std::function<void(const TAssocList&)> PublishKeywords);
  // Shuts down and waits for the thread.
  ~TScanKeywordThread();
  TScanKeywordThread(const TScanKeywordThread&) = delete;
  TScanKeywordThread& operator=(const TScanKeywordThread&) = delete;

  // The text changed: scan it (again, from the start).
  void SetModified();
  // Asks the thread to end; nothing it found afterwards is published.
  void Shutdown();
  // 0 while a scan runs, 100 after a finished one.
  int LastPercent() const;

private:
  void Execute();
  bool FetchSource();
  void Scan();

  std::shared_ptr<TState> FState;
  std::jthread FThread;
};

}  // namespace corvane::editor
