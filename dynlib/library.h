// Opening a shared library the first time it is needed instead of linking it: a program that never
// needs it does not load it and the libraries it brings. A caller lists the functions it uses once
// (an X-macro list) and gets a table of them, typed as the library's header declares them. A
// library needed only for a moment (Held) is closed again afterwards, and the memory it and the
// libraries it brought take goes with it.
// Header-only: shared by the game's platform code and libXon.
#pragma once
#include <dlfcn.h>

#include <string>

namespace dynlib {

// The table of a library, or why there is none: the library could not be opened (error says why),
// or it lacks a function the table lists.
template <typename Table>
struct Loaded {
  const Table* table = nullptr;
  bool incomplete = false;
  std::string error;
};

// Opens the library by its run-time name and fills the table (made by DYNLIB_TABLE). The library
// stays open for the rest of the run, as the table points into it.
template <typename Table>
Loaded<Table> load(const char* soname) {
  Loaded<Table> loaded;
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = ::dlerror();
    loaded.error = error ? error : "cannot be opened";
    return loaded;
  }
  auto* table = new Table;
  if (!table->resolve(library)) {
    delete table;
    loaded.incomplete = true;
    return loaded;
  }
  loaded.table = table;
  return loaded;
}

// A library held open for a while, then closed: its table is good only while it is open. Closed
// by close() or when it goes.
template <typename Table>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(); }

  // Opens the library by its run-time name and fills the table; false (error() says why) when it
  // cannot be opened or lacks a function the table lists. True at once while it is open.
  bool open(const char* soname) {
    if (handle_) return true;
      // Under AddressSanitizer the library's code stays mapped, so that a leak inside it can still be
      // told by the library's name once it is closed.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kMode = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
    constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
#endif
    void* library = ::dlopen(soname, kMode);
    if (!library) {
      const char* error = ::dlerror();
      error_ = error ? error : "cannot be opened";
      return false;
    }
    table_ = Table{};
    if (!table_.resolve(library)) {
      ::dlclose(library);
      error_ = std::string("lacks a function the program needs: ") + soname;
      return false;
    }
    handle_ = library;
    return true;
  }
  void close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    table_ = Table{};
  }
  bool isOpen() const { return handle_ != nullptr; }
  const Table& table() const { return table_; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  Table table_{};
  std::string error_;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(library, name));
  return slot != nullptr;
}

}  // namespace dynlib

// A struct Name with a member of each function of LIST (LIST(X) calls X(function) for each), typed as
// the function is declared, and resolve(library), which looks each one up.
#define DYNLIB_MEMBER(function) decltype(&::function) function = nullptr;  // NOLINT(bugprone-macro-parentheses)
#define DYNLIB_RESOLVE(function) complete = dynlib::resolve(library, #function, function) && complete;
#define DYNLIB_TABLE(Name, LIST)  \
  struct Name {                   \
    LIST(DYNLIB_MEMBER)           \
    bool resolve(void* library) { \
      bool complete = true;       \
      LIST(DYNLIB_RESOLVE)        \
      return complete;            \
    }                             \
  };
