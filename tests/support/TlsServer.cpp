// SPDX-License-Identifier: MIT
#include "tests/support/TlsServer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

// `openssl ca` signs with dates of the caller's choosing, which is how a certificate that
// has expired is made; it keeps a record of what it signed.
constexpr char kConfig[] =
    "[ca]\n"
    "default_ca = test\n"
    "[test]\n"
    "database = index.txt\n"
    "new_certs_dir = .\n"
    "serial = serial\n"
    "default_md = sha256\n"
    "policy = any\n"
    "unique_subject = no\n"
    "[any]\n"
    "commonName = supplied\n"
    "[local]\n"
    "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
    "[other]\n"
    "subjectAltName = DNS:moon.invalid\n";

const char* FileOf(TestAuthority::Certificate Which) {
  switch (Which) {
    case TestAuthority::Certificate::Trusted:
      return "trusted.pem";
    case TestAuthority::Certificate::Expired:
      return "expired.pem";
    case TestAuthority::Certificate::ForAnotherName:
      return "other-name.pem";
    case TestAuthority::Certificate::FromAnUnknownAuthority:
      return "unknown-authority.pem";
  }
  return "";
}

std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

TestAuthority::TestAuthority() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/moonpeek-authority-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = "cannot make a temporary folder";
    return;
  }
  folder_ = pattern;
  std::ofstream(folder_ + "/ca.cnf") << kConfig;
  std::ofstream(folder_ + "/index.txt");
  std::ofstream(folder_ + "/serial") << "1000\n";
  std::ofstream(folder_ + "/page") << "secure page\n";
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                           "-nodes"};
  const std::vector<std::string> sign = {
      "openssl",       "ca",       "-batch",        "-notext", "-config",   "ca.cnf", "-cert",
      "authority.pem", "-keyfile", "authority.key", "-in",     "server.csr"};
  // One key for every server certificate; each differs only in what the authority signed.
  const bool made =
      Run(Joined(
          {"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=moonpeek test authority",
           "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign", "-keyout", "authority.key", "-out", "authority.pem"},
          newKey)) &&
      Run({"mkdir", "authorities"}) && Run({"cp", "authority.pem", "authorities/"}) &&
      Run({"openssl", "rehash", "authorities"}) &&
      Run(Joined({"openssl", "req", "-subj", "/CN=localhost", "-keyout", "server.key", "-out",
                  "server.csr"},
                 newKey)) &&
      Run(Joined(sign, {"-days", "2", "-extensions", "local", "-out", "trusted.pem"})) &&
      Run(Joined(sign, {"-startdate", "20010101000000Z", "-enddate", "20010102000000Z",
                        "-extensions", "local", "-out", "expired.pem"})) &&
      Run(Joined(sign, {"-days", "2", "-extensions", "other", "-out", "other-name.pem"})) &&
      Run({"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=localhost", "-addext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1", "-key", "server.key", "-out",
           "unknown-authority.pem"});
  if (!made && why_.empty()) why_ = "openssl could not make the certificates";
}

TestAuthority::~TestAuthority() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string TestAuthority::CertificateFile(Certificate Which) const {
  return folder_ + "/" + FileOf(Which);
}

bool TestAuthority::Run(const std::vector<std::string>& Argv) {
  std::vector<std::string> inFolder = {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder_};
  inFolder.insert(inFolder.end(), Argv.begin(), Argv.end());
  const ChildResult result = RunChild(inFolder);
  const std::string what = Argv[0] + " " + Argv[1];
  if (!result.started) {
    why_ = "the shell could not be started to run " + what;
    return false;
  }
  // The shell's exit code for a program it cannot find; openssl is the one program here that
  // a machine may lack.
  if (result.exitCode == 127 && Argv[0] == "openssl") {
    opensslFound_ = false;
    why_ = "the openssl program is not installed (Debian: openssl)";
    return false;
  }
  if (result.timedOut) {
    why_ = what + " did not end in time";
    return false;
  }
  if (result.exitCode != 0) {
    why_ = what + " failed with exit code " + std::to_string(result.exitCode) + ": " + result.err;
    return false;
  }
  return true;
}

TlsServer::TlsServer(const TestAuthority& Authority, TestAuthority::Certificate Which,
                     const std::vector<std::string>& Options) {
  // Port 0: the kernel picks a free one, which the server then names.
  child_ = std::make_unique<BackgroundChild>(
      Joined({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
              Authority.CertificateFile(Which), "-key", Authority.KeyFile(), "-WWW"},
             Options),
      Authority.Folder());
  // The wait ends at the line, or when the server ends without one.
  const std::string line = child_->WaitForLine("ACCEPT ", std::chrono::seconds(60));
  const std::size_t colon = line.rfind(':');
  if (colon != std::string::npos)
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}
