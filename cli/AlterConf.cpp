#include "cli/AlterConf.h"

#include <filesystem>
#include <memory>
#include <thread>

#include "cli/CLIMessages.h"
#include "cli/CLIRun.h"
#include "cli/KeyPairFiles.h"
#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/ServiceFuncs.h"

namespace corvane::cli {

namespace {

using core::TMainConf;

constexpr int32_t DefaultHostKeyBits = 1024;
constexpr int32_t HighestPort = 65535;
constexpr int32_t HighestCipherIndex = 30;
constexpr auto RestartPause = std::chrono::milliseconds(250);
constexpr char SMTPPasswordEnv[] = "CORVCLI_SMTPPASS";

// What the options ask for beyond the settings row.
struct TChanges {
  bool Restart = false;
  bool NewKey = false;
  std::string HostKey;
};

// The server offers a method when the list holds its digit (0 password, 1 public key, 2
// keyboard-interactive).
bool NamesAuthMethod(std::string_view List) { return List.find_first_of("012") != std::string_view::npos; }

// The server enables a cipher whose index is a whole entry of the comma list.
bool NamesCipher(std::string_view List) {
  for (const std::string& Entry : core::SplitString(List, ',')) {
    const std::optional<int32_t> Index = TextToInteger(Entry);
    if (Index && *Index >= 0 && *Index <= HighestCipherIndex && std::to_string(*Index) == Entry) return true;
  }
  return false;
}

// An unencrypted private key that the server can load as its host key.
bool UsableHostKey(const std::string& Text) { return !Text.empty() && !core::PrivateKeyInfo(Text).empty(); }

// Applies the options given, in the command's order. False, with Conf half changed, when one
// of them would break the service or lock everyone out, or names no usable host key.
bool ApplyOptions(const TMyCommandLineReader& Reader, TMainConf& Conf, TChanges& Changes) {
  const auto Text = [&](const char* Option, std::string TMainConf::*Field) {
    if (Reader.IsArg(Option)) Conf.*Field = Reader.GetArg(Option);
  };
  // A value that does not read as a number keeps the stored one.
  const auto Integer = [&](const char* Option, int32_t TMainConf::*Field) {
    if (const std::optional<int32_t> Value = TextToInteger(Reader.GetArg(Option)); Reader.IsArg(Option) && Value) {
      Conf.*Field = *Value;
    }
  };
  const auto Flag = [&](const char* Option, bool TMainConf::*Field) {
    if (Reader.IsArg(Option)) Conf.*Field = Reader.GetBoolArg(Option);
  };

  Text("bindtoip", &TMainConf::CBINDIP);
  Changes.Restart = Reader.IsArg("bindtoip");
  if (Reader.IsArg("bindtoport")) {
    Changes.Restart = true;
    const std::optional<int32_t> Port = TextToInteger(Reader.GetArg("bindtoport"));
    if (Port && (*Port < 1 || *Port > HighestPort)) return false;
    if (Port) Conf.IPORT = *Port;
  }
  Integer("logto", &TMainConf::ILOGTO);
  Integer("logdetail", &TMainConf::ILOGDETAIL);
  if (Reader.IsArg("logpath")) {
    // An empty folder would put the logs at the file-system root.
    Conf.VCLOGPATH = FolderPath(Reader.GetArg("logpath"));
    if (Conf.VCLOGPATH.empty()) return false;
  }
  Text("syslogip", &TMainConf::CSYSLOGIP);
  Integer("maxclient", &TMainConf::VseMaxConn);
  Integer("maxconn", &TMainConf::VseMaxSubConn);
  if (const std::optional<double> Delay = TextToNumber(Reader.GetArg("conndelay")); Reader.IsArg("conndelay") && Delay) {
    Conf.VseDelay = *Delay;
  }
  Integer("tarpiterr", &TMainConf::VseErrors);
  Integer("tarpitwin", &TMainConf::VseTimeframe);
  Integer("tarpitfor", &TMainConf::VseTarpitDelay);
  Text("ipwhitelist", &TMainConf::VlbSSHWL);
  Text("banner", &TMainConf::VedBanner);
  if (Reader.IsArg("importkey")) {
    Changes.HostKey = ReadKeyFile(Reader.GetArg("importkey")).value_or("");
    if (!UsableHostKey(Changes.HostKey)) return false;
    Changes.Restart = Changes.NewKey = true;
  }
  if (Reader.IsArg("recreatekey")) {
    // A size no client accepts (or that would take hours to make) is refused, not stored.
    const int32_t Bits = TextToInteger(Reader.GetArg("recreatekey")).value_or(DefaultHostKeyBits);
    if (!IsKeyBitLength(Bits)) return false;
    Changes.HostKey = core::GenerateHostKey(Bits);
    if (!UsableHostKey(Changes.HostKey)) return false;
    Changes.Restart = Changes.NewKey = true;
  }
  Integer("sesstimeout", &TMainConf::ITIMEOUT);
  Flag("overridetout", &TMainConf::VcbOverTout);
  if (Reader.IsArg("zcomp")) Conf.VcbZLib = Reader.GetBoolArg("zcomp") ? 1 : 0;
  Text("tunnelwl", &TMainConf::VlbTunnels);
  Text("sftpver", &TMainConf::VclbSFTP);
  Text("suppauth", &TMainConf::VclbAuth);
  if (Reader.IsArg("suppauth") && !NamesAuthMethod(Conf.VclbAuth)) return false;
  Text("suppcrypto", &TMainConf::VclbCrypto);
  if (Reader.IsArg("suppcrypto") && !NamesCipher(Conf.VclbCrypto)) return false;
  Text("suppmac", &TMainConf::VclbMAC);
  Flag("forceutf8", &TMainConf::VcbUTF8);
  Text("smtpsrv", &TMainConf::VedSMTPSrv);
  Integer("smtpport", &TMainConf::VseSMTPPort);
  Integer("smtptls", &TMainConf::VcbSMTPTLS);
  Text("senderaddr", &TMainConf::VedSender);
  Text("smtpuser", &TMainConf::VedSMTPUser);
  return true;
}

void RestartService() {
  core::ServiceStop("", core::CorvaneServiceName);
  std::this_thread::sleep_for(RestartPause);
  core::ServiceStart("", core::CorvaneServiceName);
}

}  // namespace

void AlterConf(TCLIRun& Run) {
  // Written only when one is given; otherwise the stored password stays.
  const std::string SMTPPassword = Run.PasswordArg("smtppass", SMTPPasswordEnv).value_or("");

  const std::unique_ptr<core::TCVDBObj> Database = core::OpenExistingConfigDatabase();
  std::string AdminID;
  if (Run.Login(Database.get(), AdminID) != 1) return Run.ShowError(msg::WrongAdmin);

  TMainConf Conf;
  TChanges Changes;
  try {
    Database->ReadConf(Conf);
    if (!ApplyOptions(Run.Reader, Conf, Changes)) return Run.ShowError(msg::CannotAlterConfiguration);
    Database->WriteConf(Conf, SMTPPassword);
    // No settings row: nothing was changed, and there is nothing for a server to run with.
    if (Database->DBObj.Changes() == 0) return Run.ShowError(msg::CannotAlterConfiguration);
    if (Changes.NewKey) {
      Database->SetServerKey(Changes.HostKey);
      if (Database->GetHostKey() != Changes.HostKey) return Run.ShowError(msg::CannotAlterConfiguration);
    }
  } catch (const std::exception&) {
    return Run.ShowError(msg::CannotAlterConfiguration);
  }
  // A service that cannot be stopped or started is no failure of the command.
  if (Changes.Restart) RestartService();
  Run.ShowSuccess(msg::ConfigurationModified);
}

}  // namespace corvane::cli
