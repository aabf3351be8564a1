// Logins of a real client (paramiko through the system's Python) against a running CorvaneSvc,
// each step its own connection: a login that then writes, reads back and removes a file over
// SFTP, a refused login, and the per-address connection limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace corvane::server::test {

// Runs each step given as "kind:user:password" and prints it with its outcome, True or False:
// "ok" logs in and writes, reads back and removes a file over SFTP; "no" is a login refused
// (the server may also drop the connection); "limit" logs in, then a second connection from the
// same address must be refused.
inline constexpr char ParamikoLoginDriver[] = R"(
import sys, time, paramiko
port = int(sys.argv[1])
def transport():
    t = paramiko.Transport(("127.0.0.1", port))
    t.banner_timeout = t.auth_timeout = 10
    t.start_client(timeout=10)
    return t
def login(user, password):
    t = transport()
    try:
        t.auth_password(user, password)
    except paramiko.AuthenticationException:
        pass
    return t
for n, step in enumerate(sys.argv[2:]):
    kind, user, password = step.split(":", 2)
    ok = False
    if kind == "ok":
        t = login(user, password)
        if t.is_authenticated():
            s = paramiko.SFTPClient.from_transport(t)
            s.get_channel().settimeout(20)
            data = bytes(range(256)) * 256
            name = "/f%d.bin" % n
            with s.open(name, "wb") as f:
                f.write(data)
            with s.open(name, "rb") as f:
                ok = f.read() == data
            s.remove(name)
        t.close()
    elif kind == "no":
        try:
            t = login(user, password)
            ok = not t.is_authenticated()
            t.close()
        except (paramiko.SSHException, EOFError, OSError):
            ok = True
    elif kind == "limit":
        # The sessions of earlier steps may still be ending on the server.
        deadline = time.time() + 10
        while True:
            try:
                first = login(user, password)
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)
        try:
            transport().close()
        except Exception:
            ok = first.is_authenticated()
        first.close()
    print(step, ok, flush=True)
)";

// The driver's steps against the service on Port.
inline corvane::test::TChildResult DriveLogins(int32_t Port, const std::vector<std::string>& Steps) {
  std::vector<std::string> Args = {"-c", ParamikoLoginDriver, std::to_string(Port)};
  Args.insert(Args.end(), Steps.begin(), Steps.end());
  return corvane::test::RunChild("/usr/bin/python3", Args,
                                 {.Environment = {}, .Input = "", .Limit = std::chrono::seconds(90)});
}

// What the driver prints when every step of Steps had its outcome.
inline std::string AllPassed(const std::vector<std::string>& Steps) {
  std::string Text;
  for (const std::string& Step : Steps) Text += Step + " True\n";
  return Text;
}

}  // namespace corvane::server::test
