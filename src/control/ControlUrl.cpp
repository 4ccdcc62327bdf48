/*
 * Takes a control URL apart into an endpoint, and masks the password in a URL given as text.
 * parseControlUrl works from left to right: scheme, user, host and port, then the topic root,
 * throwing ControlUrlError at the first part it cannot accept. withoutPassword works on the raw
 * text, since the parser refuses a URL with a password.
 */
#include "control/ControlUrl.hpp"

#include <algorithm>
#include <charconv>

namespace orx {

namespace {

// Also used for user and host. An empty text passes, so callers test for that themselves. The cast
// keeps bytes from 0x80 up, negative where char is signed, from counting as control characters.
bool isTopicSafe(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x21 || c == 0x7F; });
}

}  // namespace

std::string withoutPassword(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  const std::size_t at = url.substr(0, url.find('/', start)).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  const std::size_t colon = url.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

ControlEndpoint parseControlUrl(std::string_view url, std::string_view hostName) {
  ControlEndpoint endpoint;
  std::string_view rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    endpoint.tls = true;
    // The usual port of MQTT over TLS; a port in the URL replaces it below.
    endpoint.port = 8883;
  } else {
    throw ControlUrlError("it must begin with mqtt:// or mqtts://");
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // Without a slash, slash + 1 would wrap round to 0 and make the host part the topic root.
  const std::string_view root = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);

  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      throw ControlUrlError(
          "a password never goes in the URL: give it in ORXTERM_CONTROL_PASSWORD or --control-password-file");
    }
    if (user.empty() || !isTopicSafe(user)) throw ControlUrlError("the user name is empty or holds blanks");
    endpoint.user = std::string(user);
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  // An address in brackets has colons of its own and is left to the branch below.
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos && authority.front() != '[') {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character that is no digit, so "1883x" shows only in `end`.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
      throw ControlUrlError("the port must be a number from 1 to 65535");
    }
    endpoint.port = number;
  } else if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw ControlUrlError("an IPv6 address must end with ]");
    // For [::1]:1884 the host is ::1 and `after` is :1884.
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      int number = 0;
      const auto [end, error] = std::from_chars(after.data() + 1, after.data() + after.size(), number);
      if (after.front() != ':' || error != std::errc() || end != after.data() + after.size() || number < 1 ||
          number > 65535) {
        throw ControlUrlError("the port must be a number from 1 to 65535");
      }
      endpoint.port = number;
    }
  }
  if (host.empty() || !isTopicSafe(host)) throw ControlUrlError("no host name");
  endpoint.host = std::string(host);

  std::string topicRoot(root);
  while (!topicRoot.empty() && topicRoot.back() == '/') topicRoot.pop_back();
  // The default passes through the same check as a root from the URL, because hostName may hold
  // characters a topic cannot.
  if (topicRoot.empty()) topicRoot = "orxterm/" + std::string(hostName);
  if (!isTopicSafe(topicRoot) || topicRoot.find("//") != std::string::npos) {
    throw ControlUrlError("the topic root may hold neither + nor #, blanks or empty levels");
  }
  endpoint.root = std::move(topicRoot);
  return endpoint;
}

}  // namespace orx
