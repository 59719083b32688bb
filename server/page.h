// server/page.h: the web page's files as the server sends them.
//
// The page is plain HTML, CSS and JavaScript built into the binary
// (server/embedded.h); it reaches Qilvo only through the routes, as any
// client does. The length selector's entries are the window's own labels
// ("<200字 英文x2" ...), written into the page once, at the first request,
// from the table the window reads, with the library's default length
// selected. Any thread.
#ifndef QILVO_SERVER_PAGE_H_
#define QILVO_SERVER_PAGE_H_

#include <string_view>

namespace qilvo::server {

struct PageFile {
  std::string_view path;          // "/", "/page.css", "/page.js"
  std::string_view content_type;
  std::string_view body;
};

// The file served at `path`, or nullptr.
const PageFile* FindPageFile(std::string_view path);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_PAGE_H_
