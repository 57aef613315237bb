// The game in the browser, as the service serves it: the web build's files (the program, its
// data, the music recordings, the pages and their scripts) read once from their folder at start
// and kept in memory, each gzipped once. Only files found in the folder (and its music/ folder)
// at start are served, by their plain names; nothing else of the disk is reachable through a name.
//   GET /watch/HASH   the page that plays that kept journal
//   GET /play         the page that plays the game itself
//   GET /web/NAME     the files the pages load
#pragma once
#include <map>
#include <memory>
#include <string>

#include "scores/http.h"
#include "scores/server.h"

namespace scores {

class WebFiles {
 public:
  // Reads the folder; an empty or missing folder serves nothing (false with error when it exists
  // but cannot be read).
  bool load(const std::string& folder, std::string& error);
  bool empty() const { return files_.empty(); }
  // The file of that name ("quorix.wasm", "music/music3.ogg"), or null.
  const http::StaticFile* find(const std::string& name) const;

 private:
  std::map<std::string, http::StaticFile> files_;
};

// The pages and files on the server. Without web files /watch and /play say the service does not
// show the game in a browser.
void addWebRoutes(HttpServer& server, std::shared_ptr<const WebFiles> web);

}  // namespace scores
