// The two databases every store and service test runs on: SQLite in a temporary folder and a
// PostgreSQL server started once for the test program.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scores/store.h"
#include "temp_postgres.h"
#include "tests/support/temp_folder.h"

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

inline TempPostgres& sharedPostgres() {
  static TempPostgres server;
  return server;
}

// A fresh, empty store of the chosen kind; reopen() opens the same database again.
class StoreFixture {
 public:
  explicit StoreFixture(Backend b) : backend_(b) {
    if (b == Backend::Sqlite) {
      folder_.emplace("scores");
      dir_ = folder_->path().string();
    } else {
      url_ = sharedPostgres().freshDatabase();
    }
    reopen();
  }
  void reopen() {
    store_.reset();
    store_ = backend_ == Backend::Sqlite ? scores::openSqliteStore(dir_) : scores::openPostgresStore(url_, 2);
  }
  scores::Store& store() { return *store_; }
  // The command-line options that open this database in a quorix-scores process.
  std::vector<std::string> programOptions() const {
    return backend_ == Backend::Sqlite ? std::vector<std::string>{"--data", dir_}
                                       : std::vector<std::string>{"--database", url_};
  }

 private:
  Backend backend_;
  std::optional<testsupport::TempFolder> folder_;  // the SQLite database's, removed after the store is closed
  std::string dir_, url_;
  std::unique_ptr<scores::Store> store_;
};
