// fetch/curl_library.cc: libcurl by dlopen and dlsym.
#include "fetch/curl_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace qilvo::fetch {
namespace {

std::string LoaderError() {
  const char* why = dlerror();
  return why != nullptr ? why : "no reason given";
}

// Looks up `name` in `library` into *fn; false, with the reason in *error,
// when it is not there.
template <class Fn>
bool Find(void* library, const char* file, const char* name, Fn* fn, std::string* error) {
  dlerror();  // clears an older error
  void* found = dlsym(library, name);
  if (found == nullptr) {
    *error = std::string(file) + " is not a libcurl Qilvo can use: it lacks " + name + " (" + LoaderError() + ")";
    return false;
  }
  // POSIX makes an object pointer from dlsym convertible to the function's.
  *fn = reinterpret_cast<Fn>(found);
  return true;
}

}  // namespace

std::optional<CurlLibrary> LoadCurlLibrary(const char* file, std::string* error) {
  // RTLD_LOCAL: libcurl's symbols are for this table only.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *error = std::string(file) + " could not be loaded: " + LoaderError();
    return std::nullopt;
  }
  CurlLibrary c;
  const bool found = Find(library, file, "curl_global_init", &c.global_init, error) &&
                     Find(library, file, "curl_easy_init", &c.easy_init, error) &&
                     Find(library, file, "curl_easy_setopt", &c.easy_setopt, error) &&
                     Find(library, file, "curl_easy_perform", &c.easy_perform, error) &&
                     Find(library, file, "curl_easy_getinfo", &c.easy_getinfo, error) &&
                     Find(library, file, "curl_easy_strerror", &c.easy_strerror, error) &&
                     Find(library, file, "curl_easy_cleanup", &c.easy_cleanup, error) &&
                     Find(library, file, "curl_slist_append", &c.slist_append, error) &&
                     Find(library, file, "curl_slist_free_all", &c.slist_free_all, error) &&
                     Find(library, file, "curl_url", &c.url, error) &&
                     Find(library, file, "curl_url_set", &c.url_set, error) &&
                     Find(library, file, "curl_url_get", &c.url_get, error) &&
                     Find(library, file, "curl_url_strerror", &c.url_strerror, error) &&
                     Find(library, file, "curl_url_cleanup", &c.url_cleanup, error) &&
                     Find(library, file, "curl_free", &c.free, error);
  if (!found) {
    dlclose(library);
    return std::nullopt;
  }
  return c;
}

const CurlLibrary* Curl(std::string* error) {
  struct Loaded {
    std::optional<CurlLibrary> library;
    std::string error;
  };
  // A function-local static: the first caller loads, any others wait for it.
  // curl_global_init belongs here too, once before the first handle; from
  // curl 7.84 it is thread-safe itself, this keeps it once on any version.
  static const Loaded loaded = [] {
    Loaded l;
    l.library = LoadCurlLibrary(kCurlSoname, &l.error);
    if (l.library && l.library->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      l.library.reset();
      l.error = "libcurl could not be set up";
    }
    return l;
  }();
  if (!loaded.library) {
    *error = loaded.error;
    return nullptr;
  }
  return &*loaded.library;
}

}  // namespace qilvo::fetch
