// server/embedded.h: the files built into qilvo-server: the web page
// (server/page/) and the OpenAPI description (server/openapi.json).
//
// cmake/embed_files.cmake writes their bytes into a source file at build
// time, so the binary needs nothing beside it. Constants; any thread.
#ifndef QILVO_SERVER_EMBEDDED_H_
#define QILVO_SERVER_EMBEDDED_H_

#include <string_view>

namespace qilvo::server::embedded {

extern const std::string_view kIndexHtml;   // server/page/index.html
extern const std::string_view kPageCss;     // server/page/page.css
extern const std::string_view kPageJs;      // server/page/page.js
extern const std::string_view kOpenApiJson; // server/openapi.json

}  // namespace qilvo::server::embedded

#endif  // QILVO_SERVER_EMBEDDED_H_
