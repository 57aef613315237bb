// The deployment as users run it: the real nginx with the packaged site configuration as the TLS
// front (a certificate of the test's own CA, made with openssl), the service behind it trusting
// its X-Real-IP, and inet sending a real game through it and fetching the table back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "backends.h"
#include "inet/update.h"
#include "journals.h"
#include "loopback.h"
#include "running_service.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error. The failure messages below
// rely on that for logs that may not exist yet, and a missing site configuration then shows up as
// a line that cannot be replaced.
std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the one line of text that holds `holding` with `with`; false if there is none.
bool replaceLine(std::string& text, const std::string& holding, const std::string& with) {
  const size_t at = text.find(holding);
  if (at == std::string::npos) return false;
  // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text.
  const size_t start = text.rfind('\n', at) + 1;
  // The newline itself stays, so replacing with an empty string leaves a blank line. On a last
  // line without a newline, end is npos and replace stops at the end of the text.
  const size_t end = text.find('\n', at);
  text.replace(start, end - start, with);
  return true;
}

// Binding with port 0 makes the kernel pick an unused port, which getsockname reads back. The
// socket is closed before returning because nginx has to bind the port itself.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// Only connects and hangs up, without speaking TLS, so it tells that something listens on the port
// and no more.
bool accepts(int port) {
  const int s = connectTo(port);
  if (s < 0) return false;
  close(s);
  return true;
}

// Gives nullptr when neither path is executable. The test asserts on this before it builds an
// Nginx, whose child process passes the result straight to execl.
const char* nginxProgram() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

// A CA of the test's own and a certificate it signed for 127.0.0.1 and localhost.
void makeCertificates(const fs::path& dir) {
  const std::string d = dir.string();
  // With -nodes the keys are written without a passphrase, so nginx can load them with nobody
  // there to type one.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  std::ofstream(dir / "leaf.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                     "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                     "extendedKeyUsage=serverAuth\n";
  const std::string commands =
      "cd '" + d + "' && (openssl req -x509" + ec +
      " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Quorix test CA'"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
      " && openssl req" +
      ec + " -keyout server.key -out server.csr -subj /CN=localhost" +
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
      " -extfile leaf.ext)";
  // The redirection binds to the parenthesised group, which runs after the cd, so openssl.log
  // lands in dir. A fatal assertion leaves only this function, so the caller has to check
  // HasFatalFailure itself.
  ASSERT_EQ(std::system((commands + " > openssl.log 2>&1").c_str()), 0) << readText(dir / "openssl.log");
}

// Owns one nginx process: the constructor writes its configuration, starts it and waits for its
// port, and the destructor stops and reaps it. The constructor reports no failure, so a user asks
// configured() first and running() second.
class Nginx {
 public:
  // The packaged site, its port, certificate and upstream set to the test's own, inside an
  // nginx.conf of the test's own prefix (pid, logs and temporary folders in dir).
  Nginx(const fs::path& dir, int upstreamPort) : dir_(dir), port_(freePort()) {
    std::string site = readText(fs::path(QUORIX_SOURCE_DIR) / "packaging/nginx/quorix-scores.conf");
    const std::string p = std::to_string(port_);
    // The chain stops at the first line the packaged file lacks, leaving ok_ false. The space that
    // ends "ssl_certificate " matters: without it the search could also match the
    // ssl_certificate_key line.
    ok_ = replaceLine(site, "server 127.0.0.1:8080;", "    server 127.0.0.1:" + std::to_string(upstreamPort) + ";") &&
          replaceLine(site, "listen 443 ssl;", "    listen 127.0.0.1:" + p + " ssl;") &&
          replaceLine(site, "listen [::]:443 ssl;", "") &&
          replaceLine(site, "ssl_certificate ", "    ssl_certificate " + (dir / "server.pem").string() + ";") &&
          replaceLine(site, "ssl_certificate_key ", "    ssl_certificate_key " + (dir / "server.key").string() + ";");
    // No process is started here, so pid_ stays -1, running() is false and the destructor has
    // nothing to stop.
    if (!ok_) return;
    std::ofstream(dir / "site.conf") << site;
    const std::string d = dir.string();
    // With daemon and master_process off, nginx stays in the forked child, so pid_ is the very
    // process to signal and reap. The pid file, logs and temporary folders are set to dir, which
    // needs no rights to the system's own folders.
    std::ofstream(dir / "nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d
                                      << "/nginx.pid;\nerror_log " << d
                                      << "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log " << d
                                      << "/access.log;\n"
                                      << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
                                      << "/proxy;\n"
                                      << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d
                                      << "/uwsgi;\n"
                                      << "  scgi_temp_path " << d << "/scgi;\n  include " << d << "/site.conf;\n}\n";
    pid_ = fork();
    if (pid_ == 0) {
      // The child's stderr goes to nginx.out, which catches what nginx prints there besides its
      // error log; errors() joins the two.
      const std::string conf = (dir / "nginx.conf").string(), err = (dir / "error.log").string();
      (void)!freopen((dir / "nginx.out").c_str(), "w", stderr);
      execl(nginxProgram(), "nginx", "-p", d.c_str(), "-c", conf.c_str(), "-e", err.c_str(), nullptr);
      // Reached only if execl fails. _exit skips the exit handlers and stream flushing of the test
      // process this child is a copy of.
      _exit(127);
    }
    // Waits up to 100 pauses of 100 ms, about 10 s. If nginx has died, the loop runs out and
    // running() reports it.
    for (int i = 0; i < 100 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Nginx() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would stop and reap the same process a second time.
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  bool configured() const { return ok_; }
  bool running() const { return pid_ > 0 && accepts(port_); }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::string errors() const { return readText(dir_ / "nginx.out") + readText(dir_ / "error.log"); }

 private:
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

TEST(BehindNginx, InetSendsARealGameThroughTheTlsFrontAndFetchesTheTable) {
  ASSERT_NE(nginxProgram(), nullptr) << "nginx is not installed (scripts/setup.sh installs it)";
  const testsupport::TempFolder folder("scores-nginx");
  makeCertificates(folder.path());
  if (HasFatalFailure()) return;

  // The order of declaration is also the order of teardown, reversed: nginx stops first, then the
  // service behind it, then the store the service uses.
  StoreFixture db(Backend::Sqlite);
  scores::ServerOptions ho;
  // nginx connects to the service from the loopback address, so that is the proxy to list.
  ho.trustedProxies = {"127.0.0.1"};
  RunningService server(db.store(), {}, ho);
  Nginx nginx(folder.path(), server.port());
  ASSERT_TRUE(nginx.configured()) << "the packaged configuration no longer has the lines the test sets";
  ASSERT_TRUE(nginx.running()) << nginx.errors();

  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  testsupport::writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
  std::atomic<bool> cancel{false};

  // Without the CA, inet does not trust the certificate, and sends nothing.
  testsupport::writeFile(game / "inet.ini", "[inet]\nurl=" + nginx.url("/v1/global.dat") + "\n");
  const inet::Outcome untrusted = inet::updateHighScores(
      game, [](const std::string&) {}, cancel);
  EXPECT_FALSE(untrusted.updated) << untrusted.message;
  // No game was stored, so the journal is still unsent and the second update below can send it
  // from the same folder.
  EXPECT_EQ(db.store().latestGameId(), 0) << untrusted.message;

  testsupport::writeFile(game / "inet.ini", "[inet]\nurl=" + nginx.url("/v1/global.dat") +
                                                "\ncafile=" + (folder.path() / "ca.pem").string() + "\n");
  const inet::Outcome sent = inet::updateHighScores(
      game, [](const std::string&) {}, cancel);
  EXPECT_TRUE(sent.updated) << sent.message << "\n" << nginx.errors();
  EXPECT_NE(sent.message.find(": accepted."), std::string::npos) << sent.message;
  // Compared byte for byte with the table the service holds after taking the game, so the front
  // must pass the file on unchanged.
  EXPECT_EQ(testsupport::readFile(game / "data/global.dat"), server.service().table()->file);
  auto best = db.store().best(testJournals().playedDifficulty, 1);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].score, testJournals().playedScore);
  fs::remove_all(game);
}

}  // namespace
