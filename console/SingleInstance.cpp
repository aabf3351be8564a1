#include "console/SingleInstance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace corvane::console {

namespace {

constexpr int ConnectWaitMs = 500;
// A running instance may hold the lock a moment before it listens.
constexpr int ActivateLimitMs = 3000;

}  // namespace

TSingleInstance::TSingleInstance(const QString& Name, QString Folder, QObject* Parent)
    : QObject(Parent), FFolder(std::move(Folder)) {
  if (FFolder.isEmpty()) FFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (FFolder.isEmpty()) FFolder = QDir::tempPath();
  // The user's id keeps two users apart where the folder is shared (the temporary folder).
  FName = QStringLiteral("%1-%2").arg(Name).arg(::getuid());
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Claim() {
  const QDir Folder(FFolder);
  FLock = std::make_unique<QLockFile>(Folder.filePath(FName + QStringLiteral(".lock")));
  FLock->setStaleLockTime(0);  // only a lock whose process has ended is stale
  if (!FLock->tryLock(0)) {
    FLock.reset();
    return false;
  }
  const QString SocketPath = Folder.filePath(FName + QStringLiteral(".socket"));
  QLocalServer::removeServer(SocketPath);  // left by an instance that crashed; the lock is ours
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* Peer = FServer->nextPendingConnection()) {
      Peer->disconnectFromServer();
      Peer->deleteLater();
      emit Activated();
    }
  });
  // Without the socket this instance still runs alone; later starts then just end.
  FServer->listen(SocketPath);
  return true;
}

bool TSingleInstance::ActivateRunning() {
  const QString SocketPath = QDir(FFolder).filePath(FName + QStringLiteral(".socket"));
  const QDeadlineTimer Deadline(ActivateLimitMs);
  while (!Deadline.hasExpired()) {
    QLocalSocket Socket;
    Socket.connectToServer(SocketPath);
    if (Socket.waitForConnected(ConnectWaitMs)) {
      Socket.disconnectFromServer();
      return true;
    }
    QThread::msleep(50);
  }
  return false;
}

}  // namespace corvane::console
