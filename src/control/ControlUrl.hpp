#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orx {

// Where the control desk's broker is, from mqtt://[USER@]HOST[:PORT][/ROOT] or mqtts://...
struct ControlEndpoint {
  bool tls = false;
  std::optional<std::string> user;
  std::string host;
  int port = 1883;
  std::string root;  // the topics' common prefix, without a trailing "/"
};

// A URL that is not of that form; the message says what is wrong.
class ControlUrlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The URL as it may be shown: a password in it (which is refused) as "***".
std::string withoutPassword(std::string_view url);

// `hostName` gives the default root, orxterm/HOSTNAME.
ControlEndpoint parseControlUrl(std::string_view url, std::string_view hostName);

}  // namespace orx
