/*
 * Scans the script's text on a worker thread for identifiers followed by a known object name and
 * publishes the pairs. SetModified wakes the worker, which has the text fetched on the owner's
 * thread, scans its own copy and queues the result back to that thread. A change during a scan
 * stops it and starts another with fresh text. All shared data sits in a TState held by shared
 * pointer; its mutex guards the text and the wake-up flags, while atomics carry change, end and
 * progress.
 */
#include "editor/ScanKeywordThread.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <algorithm>

#include "editor/synedit/SynPasSyn.h"

namespace corvane::editor {

// Shared with the steps queued on the main thread, which may run after the thread object is gone.
struct TScanKeywordThread::TState {
  // The queued steps run in this object's thread.
  QObject* Owner = nullptr;
  std::function<QString()> Fetch;
  std::function<void(const TAssocList&)> Publish;
  bool HasHighlighter = false;
  QStringList Objects;

  std::mutex Lock;
  std::condition_variable Wake;
  bool Signalled = false;      // the event: reset when it releases the thread
  bool SourceReady = false;    // the main thread has delivered Source
  QString Source;
  std::atomic<bool> SourceChanged{false};
  std::atomic<bool> Terminated{false};
  std::atomic<int> LastPercent{0};
  // Touched by the worker alone, hence without the lock; the publishing step gets a copy.
  TAssocList Keywords;
};

TScanKeywordThread::TScanKeywordThread(QObject& Owner, bool PascalHighlighter, QStringList Objects,
                                       std::function<QString()> FetchSource,
                                       std::function<void(const TAssocList&)> PublishKeywords)
    : FState(std::make_shared<TState>()) {
  FState->Owner = &Owner;
  FState->Fetch = std::move(FetchSource);
  FState->Publish = std::move(PublishKeywords);
  FState->HasHighlighter = PascalHighlighter;
  FState->Objects = std::move(Objects);
  // Started last, because Execute reads the state filled in above.
  FThread = std::jthread([this] { Execute(); });
}

TScanKeywordThread::~TScanKeywordThread() {
  // Must come before the join: the worker may be waiting on Wake, and joining alone wouldn't
  // release it.
  Shutdown();
  if (FThread.joinable()) FThread.join();
}

void TScanKeywordThread::SetModified() {
  // Stops a running scan; the signal below wakes an idle worker.
  FState->SourceChanged = true;
  {
    const std::lock_guard Guard(FState->Lock);
    FState->Signalled = true;
  }
  FState->Wake.notify_all();
}

void TScanKeywordThread::Shutdown() {
  {
    const std::lock_guard Guard(FState->Lock);
    // Set under the lock, so the worker can't test its wait condition, miss the change and then
    // sleep through the notification.
    FState->Terminated = true;
    FState->Signalled = true;
  }
  FState->Wake.notify_all();
}

int TScanKeywordThread::LastPercent() const { return FState->LastPercent; }

// Asks the main thread for the text and waits for it, or for the end.
bool TScanKeywordThread::FetchSource() {
  {
    const std::lock_guard Guard(FState->Lock);
    FState->SourceReady = false;
  }
  QMetaObject::invokeMethod(
      FState->Owner,
      [State = FState] {
        // After Shutdown the step may still be in the queue; Fetch isn't called then, as what it
        // uses may be gone.
        QString Text = State->Terminated ? QString() : State->Fetch();
        {
          const std::lock_guard Guard(State->Lock);
          State->Source = std::move(Text);
          // Cleared after the text is taken, so a change made from now on counts as new.
          State->SourceChanged = false;
          State->SourceReady = true;
        }
        State->Wake.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock Guard(FState->Lock);
  // Also ends on Terminated, since the queued step may not run any more during shutdown.
  FState->Wake.wait(Guard, [this] { return FState->SourceReady || FState->Terminated; });
  return !FState->Terminated;
}

void TScanKeywordThread::Scan() {
  FState->Keywords.clear();
  FState->LastPercent = 0;
  QString Source;
  {
    const std::lock_guard Guard(FState->Lock);
    Source = FState->Source;
  }
  TSynPasSyn Tokens;
  QString Previous;
  QString Current;
  // The whole text is passed as one line. Leaving early on a change gives a partial list, which
  // Execute discards by scanning again.
  for (Tokens.SetLine(Source); !Tokens.GetEol() && !FState->SourceChanged; Tokens.Next()) {
    if (Tokens.GetTokenKind() != TtkTokenKind::tkIdentifier) continue;
    // Other tokens are skipped, so in "Button1: TButton" the two names are neighbours; if Objects
    // holds TButton, the pair Button1, TButton is recorded.
    Previous = Current;
    Current = Tokens.GetToken().toString();
    if (Previous.isEmpty() || !FState->Objects.contains(Current, Qt::CaseInsensitive)) continue;
    auto Pair = std::find_if(FState->Keywords.begin(), FState->Keywords.end(), [&Previous](const auto& Entry) {
      return Entry.first.compare(Previous, Qt::CaseInsensitive) == 0;
    });
    if (Pair != FState->Keywords.end()) {
      // A later pair for the same name, ignoring case, replaces the object and keeps the entry's
      // place.
      Pair->second = Current;
    } else {
      FState->Keywords.append({Previous, Current});
    }
  }
}

void TScanKeywordThread::Execute() {
  for (;;) {
    {
      std::unique_lock Guard(FState->Lock);
      FState->Wake.wait(Guard, [this] { return FState->Signalled; });
      FState->Signalled = false;
    }
    if (FState->Terminated || !FState->HasHighlighter) return;
    do {
      {
        const std::lock_guard Guard(FState->Lock);
        // Signals up to here are covered by the fetch that follows; later ones stay set and wake
        // the outer loop again.
        FState->Signalled = false;
      }
      if (!FetchSource()) return;
      Scan();
    } while (FState->SourceChanged && !FState->Terminated);
    if (FState->Terminated) return;
    if (FState->SourceChanged) {
      std::this_thread::yield();
      continue;
    }
    FState->LastPercent = 100;
    // The list is copied into the step, so the next scan can clear Keywords while this one still
    // waits in the queue.
    QMetaObject::invokeMethod(
        FState->Owner, [State = FState, Keywords = FState->Keywords] {
          if (!State->Terminated) State->Publish(Keywords);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace corvane::editor
