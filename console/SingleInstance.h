// One console per desktop: the first start holds a lock file and listens on a local socket in
// the user's runtime folder; a later start finds the lock, connects to ask the running console
// to come to the front, and ends. Nothing of its command line is passed on.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace corvane::console {

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // Name names the program's lock and socket; Folder is where they live (the user's runtime
  // folder when empty).
  explicit TSingleInstance(const QString& Name, QString Folder = {}, QObject* Parent = nullptr);
  ~TSingleInstance() override;

  // True when this process is the one instance: it holds the lock and listens for later starts.
  bool Claim();
  // Asks the running instance to come to the front; true when it took the request.
  bool ActivateRunning();

signals:
  // A later start asked this instance to come to the front.
  void Activated();

private:
  QString FFolder;
  QString FName;
  std::unique_ptr<QLockFile> FLock;
  std::unique_ptr<QLocalServer> FServer;
};

}  // namespace corvane::console
