/*
 * Runs a real SMTP server as a Python child process and talks to it only through files in a
 * private temporary folder. Start writes the script there, forks and starts it with its arguments,
 * then polls the output file for READY. The accessors re-read the log files the script appends to,
 * so they show whatever it has written so far. Stop sends SIGTERM and falls back to SIGKILL, and
 * the destructor stops the child before removing the folder.
 */
#include "integration/SmtpTestServer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Files.h"

namespace sorvane::integration {

namespace fs = std::filesystem;

namespace {

// Checked by SkipReason, which Start also calls before anything else.
constexpr const char* kPython = "/usr/bin/python3";
// How long Start polls the child's output for READY before giving up.
constexpr auto kStartDeadline = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The server: aiosmtpd's controller in its own thread, our handler, and an
// authenticator for the one user, and a log of the commands it reads.
// Arguments: mode port maildir cert key user password delivery-log
// command-log.
constexpr const char* kScript = R"PY(
import logging, os, pwd, signal, ssl, sys, threading, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, port, maildir, cert, key, user, password, log, commands = sys.argv[1:10]
port = int(port)
mail = pwd.getpwnam("mail")
counter = [0]

class CommandLog(logging.Handler):
    """The command word of every line the server reads as a command."""
    def emit(self, record):
        if record.levelno != logging.INFO or record.msg != "%r >> %r":
            return
        word = bytes(record.args[1]).split(b" ", 1)[0].upper()
        with open(commands, "ab") as f:
            f.write(word + b"\n")

server_log = logging.getLogger("mail.log")
server_log.setLevel(logging.INFO)
server_log.addHandler(CommandLog())

class Deliver:
    async def handle_DATA(self, server, session, envelope):
        counter[0] += 1
        name = "%d.S%d.sorvane-smtp" % (time.time_ns(), counter[0])
        tmp = os.path.join(maildir, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(envelope.original_content.replace(b"\r\n", b"\n"))
        os.chmod(tmp, 0o644)
        if os.geteuid() == 0:
            os.chown(tmp, mail.pw_uid, mail.pw_gid)
        os.rename(tmp, os.path.join(maildir, "new", name))
        # The data as received (transparency dots removed), byte for byte.
        with open(os.path.join(os.path.dirname(log), "received-%06d" % counter[0]), "wb") as f:
            f.write(envelope.original_content)
        with open(log, "a") as f:
            f.write("MAIL <%s> RCPT %s\n" % (envelope.mail_from, " ".join("<%s>" % r for r in envelope.rcpt_tos)))
        return "250 OK delivered"

def check(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == user.encode() and auth_data.password == password.encode())
    return AuthResult(success=ok, handled=False)

context = None
if mode != "plain" and mode != "auth":
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
args = dict(hostname="127.0.0.1", port=port)
if mode == "auth":
    args.update(authenticator=check, auth_required=True, auth_require_tls=False)
elif mode == "starttls":
    args.update(tls_context=context, require_starttls=True, authenticator=check, auth_required=True)
elif mode == "tls":
    # The client side of the controller's start-up check must trust the certificate too.
    os.environ["SSL_CERT_FILE"] = cert
    args.update(ssl_context=context, authenticator=check, auth_required=True, auth_require_tls=False,
                server_hostname="localhost")
controller = Controller(Deliver(), **args)
controller.start()
print("READY", flush=True)
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: done.set())
done.wait()
controller.stop()
)PY";

// These words must match the script's comparisons: "plain" and "auth" build no SSL context, while
// "starttls" and "tls" load the certificate and key. The last return covers values outside the
// enum.
const char* ModeWord(SmtpTestServer::Mode mode) {
  switch (mode) {
    case SmtpTestServer::Mode::Plain:
      return "plain";
    case SmtpTestServer::Mode::AuthLogin:
      return "auth";
    case SmtpTestServer::Mode::StartTlsAuth:
      return "starttls";
    case SmtpTestServer::Mode::ImplicitTls:
      return "tls";
  }
  return "plain";
}

}  // namespace

// Stopping first means the child no longer writes into dir_ while it is being removed. Removal
// errors are ignored.
SmtpTestServer::~SmtpTestServer() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

// The first failing check gives the reason. The script looks up the mail user at start, so without
// that user it could not run. The probe runs through the shell with its output discarded, and only
// its exit status counts.
std::string SmtpTestServer::SkipReason() {
  if (::access(kPython, X_OK) != 0) return "there is no /usr/bin/python3";
  if (::getpwnam("mail") == nullptr) return "there is no mail user on this machine";
  std::string probe = std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return "aiosmtpd is not installed (package python3-aiosmtpd)";
  return {};
}

bool SmtpTestServer::Start(Mode mode, const std::string& maildir, const std::string& certFile,
                           const std::string& keyFile) {
  error_.clear();
  if (std::string reason = SkipReason(); !reason.empty()) {
    error_ = reason;
    return false;
  }
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's name.
  std::string pattern = (fs::temp_directory_path() / "sorvane-smtp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  const std::string script = dir_ + "/server.py";
  std::ofstream(script) << kScript;
  port_ = test::FreeLoopbackPort();
  // The order must match the script's unpacking of sys.argv[1:10]: mode, port, maildir, cert, key,
  // user, password, delivery log, command log.
  const std::vector<std::string> args = {kPython,  script,        ModeWord(mode), std::to_string(port_),
                                         maildir,  certFile,      keyFile,        kUser,
                                         kPassword, dir_ + "/deliveries.log", dir_ + "/commands.log"};
  const std::string output = dir_ + "/server.out";
  const std::vector<char*> argv = test::ArgvOf(args);
  pid_ = ::fork();
  if (pid_ < 0) {
    error_ = "cannot fork";
    return false;
  }
  // PR_SET_PDEATHSIG makes the child get SIGTERM if the test process dies, so the server does not
  // outlive it.
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    test::ExecWithOutputTo(argv, output);
  }
  // The script prints READY only after controller.start() returns. An exit seen earlier is reaped
  // here and pid_ is reset, so Stop will not signal that pid. A timeout stops the child.
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (test::ReadFile(output).find("READY") != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the SMTP server ended at start:\n" + test::ReadFile(output);
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  error_ = "the SMTP server did not start:\n" + test::ReadFile(output);
  Stop();
  return false;
}

// The pid_ guard makes repeated calls do nothing. SIGTERM sets the script's event, so it stops its
// controller and exits. After 5 s of polling it is killed and waited for.
void SmtpTestServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  pid_ = -1;
}

std::vector<std::string> SmtpTestServer::Deliveries() const {
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFile(dir_ + "/deliveries.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One command word per line, upper-cased by the script's log handler.
std::vector<std::string> SmtpTestServer::Commands() const {
  std::vector<std::string> words;
  std::istringstream in(test::ReadFile(dir_ + "/commands.log"));
  for (std::string word; std::getline(in, word);) words.push_back(word);
  return words;
}

// The script numbers these files from 1 with its counter and "%06d", so the first missing number
// ends the list: received-000001 and received-000002 give two texts.
std::vector<std::string> SmtpTestServer::Received() const {
  std::vector<std::string> texts;
  for (int number = 1;; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/received-%06d", number);
    if (!fs::exists(dir_ + name)) break;
    texts.push_back(test::ReadFile(dir_ + name));
  }
  return texts;
}

// The file the child's output was sent to.
std::string SmtpTestServer::LogText() const { return test::ReadFile(dir_ + "/server.out"); }

}  // namespace sorvane::integration
