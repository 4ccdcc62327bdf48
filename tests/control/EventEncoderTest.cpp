#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "control/ControlUrl.hpp"
#include "control/EventEncoder.hpp"

namespace orx {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

TEST(EventEncoder, AnEventCarriesItsNameNumberAndUtcTimeInMilliseconds) {
  const auto time = std::chrono::system_clock::time_point(1709647629042ms);  // 2024-03-05T14:07:09.042Z
  const Json event = Json::parse(encodeEvent("lookup", 7, time, {{"subject", "HALLORAN"}, {"found", true}}));
  EXPECT_EQ(event, (Json{{"event", "lookup"}, {"seq", 7}, {"time", "2024-03-05T14:07:09.042Z"},
                         {"subject", "HALLORAN"}, {"found", true}}));
  EXPECT_EQ(rfc3339Milliseconds(std::chrono::system_clock::time_point(0ms)), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(rfc3339Milliseconds(std::chrono::system_clock::time_point(-1ms)), "1969-12-31T23:59:59.999Z");
}

TEST(EventEncoder, TextsOfTheFlowAreCodePage437AndComeOutAsUtf8) {
  EXPECT_EQ(utf8OfCp437("M\x81LLER \xCD\x01"), "MüLLER ═☺");
  const Json state = Json::parse(encodeState({"Statistics", "K\x94LN", true, false, 3}));
  EXPECT_EQ(state, (Json{{"screen", "Statistics"}, {"subject", "KöLN"}, {"held", true}, {"blanked", false}, {"run", 3}}));
}

TEST(ControlUrl, ReadsTheFormsOfTheUrl) {
  struct Case {
    std::string url;
    bool tls;
    std::optional<std::string> user;
    std::string host;
    int port;
    std::string root;
  };
  for (const Case& c : std::vector<Case>{
           {"mqtt://broker", false, std::nullopt, "broker", 1883, "orxterm/kiosk"},
           {"mqtts://desk@broker.local:9883/escape/room-1/", true, "desk", "broker.local", 9883, "escape/room-1"},
           {"mqtts://10.0.0.2", true, std::nullopt, "10.0.0.2", 8883, "orxterm/kiosk"},
           {"mqtt://[::1]:1884/a", false, std::nullopt, "::1", 1884, "a"},
       }) {
    SCOPED_TRACE(c.url);
    const ControlEndpoint endpoint = parseControlUrl(c.url, "kiosk");
    EXPECT_EQ(endpoint.tls, c.tls);
    EXPECT_EQ(endpoint.user, c.user);
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
    EXPECT_EQ(endpoint.root, c.root);
  }
  for (const std::string url : {"http://broker", "mqtt://", "mqtt://:1883", "mqtt://broker:0", "mqtt://broker:99999",
                                "mqtt://broker:x", "mqtt://user:secret@broker", "mqtt://broker/a/+/b", "mqtt://broker/#",
                                "mqtt://broker/a//b", "mqtt://@broker"}) {
    EXPECT_THROW(parseControlUrl(url, "kiosk"), ControlUrlError) << url;
  }
  EXPECT_EQ(withoutPassword("mqtts://prop:secret@broker:1/a@b"), "mqtts://prop:***@broker:1/a@b");
  EXPECT_EQ(withoutPassword("mqtt://prop@broker/x:y"), "mqtt://prop@broker/x:y");
}

}  // namespace
}  // namespace orx
