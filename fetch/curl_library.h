// fetch/curl_library.h: the libcurl functions the fetch layer calls, looked
// up when the first link is fetched. libcurl brings some 30 libraries with
// it (TLS, Kerberos, LDAP, SSH, HTTP/2...); mapping them at start was more
// than half of what `qilvo-cli --version` cost (440 of its 730 page faults),
// on every run of every program, though almost no run fetches. So no
// program links libcurl, and fetch.cc reaches it through this table.
// curl/curl.h still gives the types and constants.
//
// Debian's libcurl4 (libcurl.so.4) is the one loaded. Without it every fetch
// fails with the message below, and nothing else changes.
#ifndef QILVO_FETCH_CURL_LIBRARY_H_
#define QILVO_FETCH_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <optional>
#include <string>

namespace qilvo::fetch {

// The SONAME loaded: the library of Debian's libcurl4 (OpenSSL flavour),
// which the build's libcurl4-openssl-dev goes with.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// One pointer per function, of the type curl.h declares it with:
// easy_setopt is curl_easy_setopt, and so on. easy_setopt and easy_getinfo
// are variadic, as the functions are, and are called as they are.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_strerror) url_strerror = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
};

// Loads the shared library `file` (a SONAME or a path) and looks up every
// function of CurlLibrary in it. On success the library stays loaded for the
// rest of the process. On failure it is unloaded again, nullopt is returned
// and *error says what failed, with the loader's reason:
// "libcurl.so.4 could not be loaded: libcurl.so.4: cannot open shared
// object file: No such file or directory", or "libc.so.6 is not a libcurl
// Qilvo can use: it lacks curl_easy_init (...)".
std::optional<CurlLibrary> LoadCurlLibrary(const char* file, std::string* error);

// kCurlSoname, loaded and set up (curl_global_init) on the first call, once
// per process whatever the threads. nullptr when that failed, with the
// reason in *error, the same on every call.
const CurlLibrary* Curl(std::string* error);

}  // namespace qilvo::fetch

#endif  // QILVO_FETCH_CURL_LIBRARY_H_
