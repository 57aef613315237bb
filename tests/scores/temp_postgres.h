// A real PostgreSQL server for the tests: initdb and pg_ctl from the system's postgresql
// package, in a temporary folder, listening only on a unix socket in that folder. PostgreSQL
// refuses to run as root, so as root the server runs as nobody, owning its folder.
#pragma once
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TempPostgres {
 public:
  TempPostgres() {
    bin_ = findBin();
    char pattern[] = "/tmp/quorix-pg-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    if (geteuid() == 0) {
      if (std::system(("chown nobody: " + dir_).c_str()) != 0) throw std::runtime_error("cannot chown " + dir_);
      as_ = "runuser -u nobody -- ";
    }
    run(bin_ + "/initdb -D " + dir_ + "/data -U quorix --auth=trust --no-sync -E UTF8 --locale=C.UTF-8 > " + dir_ +
        "/initdb.log 2>&1");
    run(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o \"-k " + dir_ +
        " -c listen_addresses='' -F -c max_connections=200\" start > /dev/null");
    started_ = true;
  }
  ~TempPostgres() {
    if (started_)
      std::system((as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop > /dev/null 2>&1").c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempPostgres(const TempPostgres&) = delete;
  TempPostgres& operator=(const TempPostgres&) = delete;

  std::string url(const std::string& database) const { return "postgresql://quorix@/" + database + "?host=" + dir_; }
  // A new empty database.
  std::string freshDatabase() {
    const std::string name = "t" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(url("postgres").c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
    return url(name);
  }

 private:
  static std::string findBin() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin/initdb")) return (e.path() / "bin").string();
    throw std::runtime_error("PostgreSQL's server programs are not installed (scripts/setup.sh installs them)");
  }
  void run(const std::string& cmd) {
    if (std::system((as_ + cmd).c_str()) != 0) throw std::runtime_error("failed: " + cmd + " (see " + dir_ + ")");
  }
  std::string bin_, dir_, as_;
  bool started_ = false;
  int databases_ = 0;
};
