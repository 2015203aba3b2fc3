/*
 * Finds the default application for an address's scheme through GIO and launches it with that
 * address, turning each way this can fail into a UrlOpenError. open() only posts a task to the
 * worker; there openNow() does the work and its result goes straight to the completion.
 */
#include "app/platform/url_opener.h"

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace ferrow::app {

namespace {

struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

std::optional<UrlOpenError> GioUrlOpener::openNow(const std::string& url) {
  std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return UrlOpenError{.message = "“" + url + "” is not an address with a scheme"};
  std::unique_ptr<GAppInfo, GObjectDeleter> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app) {
    return UrlOpenError{.noApplication = true,
                        .message = "no application opens “" + std::string(scheme.get()) + "” addresses"};
  }
  // A list of one element on the stack, lent to GIO for the length of the call, so there is no
  // list to free afterwards.
  GList uris{.data = const_cast<char*>(url.c_str()), .next = nullptr, .prev = nullptr};
  GError* raw_error = nullptr;
  if (g_app_info_launch_uris(app.get(), &uris, nullptr, &raw_error)) return std::nullopt;
  std::unique_ptr<GError, GErrorDeleter> error(raw_error);
  return UrlOpenError{.message = std::string(g_app_info_get_display_name(app.get())) + " could not open “" + url +
                                 "”: " + (error ? error->message : "unknown error")};
}

void GioUrlOpener::open(std::string url, Completion done) {
  // The task owns the address and the completion, since open() returns before it runs. It is
  // mutable because calling the completion needs a non-const object.
  worker_.post([url = std::move(url), done = std::move(done)]() mutable { done(openNow(url)); });
}

}  // namespace ferrow::app
