#pragma once
#include <optional>
#include <string>
#include <string_view>

// What the web console reads of an HTTP request itself, apart from the HTTP
// library: which page or API a method and path name, the language the browser
// asks for, the bearer token, whether a Host header names this machine, and
// the [http] listen address. Strict and total: any bytes give an answer.

enum class WebRoute {
    Page,        // GET /
    Script,      // GET /console.js
    Style,       // GET /console.css
    Readers,     // GET /api/readers
    Reader,      // GET /api/readers/{id}
    Command,     // POST /api/readers/{id}/command
    Events,      // GET /api/events
    SettingKeys, // GET /api/setting-keys
    Metrics,     // GET /metrics
    Health,      // GET /healthz
    NotFound,
};

struct RouteMatch {
    WebRoute route = WebRoute::NotFound;
    std::string reader; // Reader and Command: a valid reader id (the gateway may not have it)
};

// GET and HEAD read; POST is for commands only.
RouteMatch RouteOf(std::string_view method, std::string_view path);

enum class ConsoleLanguage { English, Chinese };

// "zh" and "en" name a language outright (the page's switch, ?lang=); otherwise the Accept-Language
// header decides: Chinese when the browser prefers zh (any region) to en, English in every other case.
ConsoleLanguage LanguageOf(std::string_view langParameter, std::string_view acceptLanguage);

// The token of "Authorization: Bearer TOKEN"; nothing for any other form.
std::optional<std::string_view> BearerToken(std::string_view authorization);

// Compares a token given with the expected one in time that does not depend on where they differ.
bool TokensMatch(std::string_view given, std::string_view expected);

// A Host header that names this machine by its loopback address: 127.0.0.0/8, [::1] or localhost, with
// or without a port. A page of another site that a DNS name points at 127.0.0.1 sends its own name.
bool IsLoopbackHost(std::string_view host);

// A Content-Type of JSON ("application/json", parameters allowed). A page of another site can send a
// form or text across sites without asking, but not JSON.
bool IsJsonContentType(std::string_view contentType);

// Whether an Origin header ("http://HOST:PORT") is the same host and port as the Host header.
bool SameOrigin(std::string_view origin, std::string_view host);

// [http] listen: "IPV4:PORT" or "[IPV6]:PORT", the address given as digits (no names: a name could
// resolve to another interface than the one meant), port 1 to 65535.
struct ListenAddress {
    std::string host; // without brackets, as bind() takes it
    int port = 0;
    bool loopback = false; // 127.0.0.0/8 or ::1
};
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string *problem = nullptr);
