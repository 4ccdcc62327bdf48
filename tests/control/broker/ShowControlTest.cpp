#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <algorithm>
#include <regex>
#include <thread>

#include "PropOnBroker.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(ShowControl, AWholeRoadIsToldInOrderWithItsStatesAndACleanEndLeavesOffline) {
  MosquittoBroker broker;
  MqttWatcher watcher(broker);
  watcher.waitUntilSubscribed(broker);
  Prop prop(broker);
  PtySession& session = *prop.session;
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  session.write("1\r");
  ASSERT_TRUE(session.waitForText("Enter Subjects last name:", screenTimeout)) << session.screenText();
  session.write("Halloran\rM\r123\r");
  ASSERT_TRUE(session.waitForText("Do you require Personal History (Y/N)?", screenTimeout)) << session.screenText();
  session.write("N");
  ASSERT_TRUE(session.waitForText("ANOTHER CHECK", screenTimeout)) << session.screenText();
  session.write("N\r");
  ASSERT_EQ(session.waitForExit(screenTimeout), 0) << session.output();
  ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "offline"); })) << broker.log();

  const std::vector<Json> events = watcher.events();
  EXPECT_EQ(eventNames(events),
            (std::vector<std::string>{"screen:Start", "screen:Connection", "screen:Warning", "access",
                                      "screen:Approval", "screen:SubjectEntry", "lookup", "screen:Statistics",
                                      "screen:AnotherCheck", "screen:SignOff", "ended"}));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["seq"], i + 1) << events[i];
    EXPECT_TRUE(std::regex_match(events[i].value("time", ""),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << events[i];
  }
  EXPECT_EQ(events[3]["kind"], "approved");
  EXPECT_EQ(events[3]["code"], "1");
  EXPECT_EQ(events[3]["locked"], false);
  EXPECT_EQ(events[6]["subject"], "HALLORAN");
  EXPECT_EQ(events[6]["found"], true);
  EXPECT_EQ(events[10]["how"], "sign-off");
  EXPECT_EQ(events[10]["status"], 0);
  EXPECT_EQ(lastState(watcher),
            (Json{{"screen", "SignOff"}, {"subject", "HALLORAN"}, {"held", false}, {"blanked", false}, {"run", 1}}));
  const auto messages = watcher.messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const MqttMessage& m) { return isStatus(m, "online"); }));
}

TEST(ShowControl, ALateWatcherGetsTheRetainedStatusAndStateAndAKilledPropLeavesItsLastWill) {
  MosquittoBroker broker;
  Prop prop(broker);
  ASSERT_TRUE(prop.session->waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << prop.session->screenText();
  {
    MqttWatcher early(broker);
    early.waitUntilSubscribed(broker);
    ASSERT_TRUE(early.waitFor([](const MqttMessage& m) { return m.retained && isStatus(m, "online"); }));
  }
  MqttWatcher late(broker);
  ASSERT_TRUE(late.waitFor([](const MqttMessage& m) { return m.retained && isStatus(m, "online"); }));
  ASSERT_TRUE(waitForState(late, [](const Json& state) { return state["screen"] == "Warning" && state["run"] == 1; }));

  prop.session->signal(SIGKILL);
  EXPECT_TRUE(late.waitFor([](const MqttMessage& m) { return isStatus(m, "offline"); }));
  MqttWatcher afterwards(broker);
  EXPECT_TRUE(afterwards.waitFor([](const MqttMessage& m) { return m.retained && isStatus(m, "offline"); }));
}

TEST(ShowControl, ASignalFromOutsideIsToldAsTheEndOfTheRunAndThePropGoesOffline) {
  for (const auto& [signalNumber, how] : {std::pair{SIGTERM, "signal"}, {SIGHUP, "hang-up"}}) {
    SCOPED_TRACE(how);
    MosquittoBroker broker;
    MqttWatcher watcher(broker);
    Prop prop(broker);
    ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); })) << broker.log();
    ASSERT_TRUE(prop.session->waitForText("ENTER YOUR ACCESS CODE:", screenTimeout));
    prop.session->signal(signalNumber);
    EXPECT_EQ(prop.session->waitForExit(screenTimeout), 128 + signalNumber);
    EXPECT_TRUE(sameModes(prop.session->modesAtStart(), prop.session->modesNow()));
    ASSERT_TRUE(watcher.waitForEvent("ended"));
    const Json ended = watcher.events().back();
    EXPECT_EQ(ended["how"], how);
    EXPECT_EQ(ended["status"], 128 + signalNumber);
    EXPECT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "offline"); }));
  }
}

TEST(ShowControl, ABrokerAwayForFiveSecondsStopsNothingAndTheQueuedEventsArriveOnReconnecting) {
  MosquittoBroker broker;
  Prop prop(broker);
  PtySession& session = *prop.session;
  {
    MqttWatcher watcher(broker);
    ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); }));
    ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
    ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return m.event() == "screen"; }));
  }
  broker.stop();
  // The show goes on while the broker is away.
  session.write("1\r");
  ASSERT_TRUE(session.waitForText("Enter Subjects last name:", screenTimeout)) << session.screenText();
  std::this_thread::sleep_for(5s);
  broker.start();
  MqttWatcher watcher(broker);
  ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); }, 40s)) << broker.log();
  ASSERT_TRUE(waitForState(watcher, [](const Json& state) { return state["screen"] == "SubjectEntry"; }));
  ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) {
    return m.event() == "screen" && m.json()["screen"] == "SubjectEntry";
  }));
  // Nothing lost: the events of the outage come in order, numbered on from those before it.
  const std::vector<Json> events = watcher.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(eventNames(events), (std::vector<std::string>{"access", "screen:Approval", "screen:SubjectEntry"}));
  EXPECT_EQ(events[0]["seq"], 4);
  EXPECT_EQ(events[2]["seq"], 6);
  endWithCtrlC(session);
}

TEST(ShowControl, PastAThousandEventsWhileTheBrokerIsAwayTheOldestAreDroppedAndCounted) {
  MosquittoBroker broker;
  Prop prop(broker);
  PtySession& session = *prop.session;
  {
    MqttWatcher watcher(broker);
    ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) {
      return m.event() == "screen" && m.json()["screen"] == "Warning";
    }));
  }
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  broker.stop();
  // Input mode's alarm entry, again and again: five events a round (access, AlarmMenu, AlarmEntry,
  // record-written, Warning), 1200 in all; then an approved code: three more.
  constexpr int rounds = 240;
  for (int round = 0; round < rounds; ++round) {
    session.write("KOBRA\rA\r1\r2\rI\r");
    while (session.pump(20ms)) {
    }
  }
  session.write("1\r");
  ASSERT_TRUE(session.waitForText("Enter Subjects last name:", screenTimeout)) << session.screenText();

  // The watcher is subscribed before the prop can log in again, so that it sees all the prop sends.
  broker.letPropIn(false);
  broker.start();
  MqttWatcher watcher(broker);
  watcher.waitUntilSubscribed(broker);
  broker.letPropIn(true);
  ASSERT_TRUE(watcher.waitForEvent("dropped", 40s)) << broker.log();
  const std::vector<Json> events = watcher.events();
  ASSERT_EQ(events.size(), 1001u);
  // The three events before the outage were published; of the 1203 since, the oldest 203 are dropped.
  EXPECT_EQ(events.front()["seq"], 3 + 203 + 1);
  for (std::size_t i = 1; i < 1000; ++i) ASSERT_EQ(events[i]["seq"], events[i - 1]["seq"].get<int>() + 1) << i;
  EXPECT_EQ(events[999]["event"], "screen");
  EXPECT_EQ(events[999]["screen"], "SubjectEntry");
  EXPECT_EQ(events[1000]["event"], "dropped");
  EXPECT_EQ(events[1000]["count"], 203);
  EXPECT_EQ(events[1000]["seq"], 3 + 1203 + 1);
  endWithCtrlC(session);
}

TEST(ShowControl, AWrongPasswordIsToldOnceAndTheShowGoesOn) {
  MosquittoBroker broker;
  Prop prop(broker, {"--fast"}, "not-the-password");
  PtySession& session = *prop.session;
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  std::this_thread::sleep_for(1500ms);
  endWithCtrlC(session);
  const std::string output = session.output();
  EXPECT_NE(output.find("orxterm: show control: the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                        " refused the login"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("not-the-password"), std::string::npos);
}

TEST(ShowControl, AFailureIsPublishedWithItsCause) {
  MosquittoBroker broker;
  MqttWatcher watcher(broker);
  watcher.waitUntilSubscribed(broker);
  Prop prop(broker, {"--fast"}, propPassword, [](const std::filesystem::path& data) {
    std::filesystem::resize_file(data / "USR.SCR", 1000);
  });
  ASSERT_TRUE(prop.session->waitForText("THE FILE USR.SCR IS MISSING, PRESS ENTER", screenTimeout));
  ASSERT_TRUE(watcher.waitForEvent("failure"));
  prop.session->write("\r");
  EXPECT_EQ(prop.session->waitForExit(screenTimeout), 0);
  for (const Json& event : watcher.events()) {
    if (event["event"] != "failure") continue;
    EXPECT_EQ(event["file"], "USR.SCR");
    EXPECT_EQ(event["kind"], "image-too-short");
    EXPECT_EQ(event["cause"], "image too short: 1000 bytes, the header asks for 4007");
  }
  ASSERT_TRUE(watcher.waitForEvent("ended"));
  EXPECT_EQ(watcher.events().back()["how"], "notice");
}

TEST(ShowControl, TheShowFileOfTheDataFolderCanNameTheBrokerAndThePasswordFile) {
  MosquittoBroker broker;
  MqttWatcher watcher(broker);
  TempDirectory folder;
  const std::filesystem::path data = folder.path() / "data";
  ASSERT_EQ(runToEnd({ORXTERM_BINARY, "--init", data.string()}, 30s).exitStatus, 0);
  std::ofstream(data / "secret") << propPassword << "\n";
  std::ofstream(data / "orxterm.toml") << "[settings]\ncontrol = \"" << broker.propUrl()
                                       << "\"\ncontrol-password-file = \"secret\"\nalarm-hold = \"key\"\n";
  PtySession session({ORXTERM_BINARY, {"--fast"}, data, {{"ORXTERM_CONTROL_PASSWORD", std::nullopt}}});
  ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); })) << broker.log();
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << session.screenText();
  endWithCtrlC(session);
}

TEST(ShowControl, AUrlOrPasswordThatCannotBeUsedEndsTheStartWithStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{"--control", "http://broker"}, "bad value for --control: 'http://broker': it must begin with mqtt://"},
           {{"--control", "mqtt://prop:secret@broker"}, "a password never goes in the URL"},
           {{"--control", "mqtt://broker:70000"}, "the port must be a number from 1 to 65535"},
           {{"--control", "mqtt://broker/a/#"}, "the topic root may hold neither + nor #"},
           {{"--control", "mqtt://prop@broker", "--control-password-file", "/nonexistent/secret"},
            "cannot read the password file /nonexistent/secret"},
           {{"--control", "mqtt://broker", "--control-ca", "ca.crt"}, "need an mqtts:// URL"},
           {{"--control", "mqtts://broker", "--control-cert", "prop.crt"}, "--control-cert and --control-key go together"},
       }) {
    std::vector<std::string> arguments{ORXTERM_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = runToEnd(arguments, 30s);
    EXPECT_EQ(result.exitStatus, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("secret@"), std::string::npos) << result.output;
  }
}

TEST(ShowControl, TheCommandsRunFromTheFlowNeverSeeTheBrokerPassword) {
  MosquittoBroker broker;
  MqttWatcher watcher(broker);
  TempDirectory interpreter;
  interpreter.write("dump", "#!/bin/sh\nenv > \"$(dirname \"$0\")/environment\"\nexit 3\n");
  std::filesystem::permissions(interpreter.path() / "dump", std::filesystem::perms::owner_all);
  Prop prop(broker, {"--fast"}, propPassword, {}, {{"COMSPEC", (interpreter.path() / "dump").string()}});
  ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); })) << broker.log();
  PtySession& session = *prop.session;
  ASSERT_TRUE(session.waitForText("ENTER YOUR ACCESS CODE:", screenTimeout));
  session.write("TIVERN\r");
  ASSERT_TRUE(watcher.waitForEvent("command"));
  for (const Json& event : watcher.events()) {
    if (event["event"] == "command") {
      EXPECT_EQ(event["exit"], 3);
    }
  }
  const std::string environment = interpreter.read("environment");
  EXPECT_NE(environment.find("COMSPEC="), std::string::npos);
  EXPECT_EQ(environment.find("ORXTERM_CONTROL_PASSWORD"), std::string::npos);
  EXPECT_EQ(environment.find(propPassword), std::string::npos);
  endWithCtrlC(session);
}

TEST(ShowControl, OverTlsWithACaOfTheTestsOwnAndWithAClientCertificate) {
  for (const bool clientCertificate : {false, true}) {
    SCOPED_TRACE(clientCertificate ? "the broker asks for the prop's certificate" : "the CA only");
    TempDirectory folder;
    std::string why;
    std::optional<TlsFiles> tls = makeTlsFiles(folder.path(), why);
    if (!tls) GTEST_SKIP() << why;
    tls->clientsShowCertificates = clientCertificate;
    MosquittoBroker broker(*tls);
    MqttWatcher watcher(broker);
    Prop prop(broker);
    ASSERT_TRUE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); })) << broker.log();
    ASSERT_TRUE(prop.session->waitForText("ENTER YOUR ACCESS CODE:", screenTimeout));
    ASSERT_EQ(publishCommand(broker, R"({"cmd": "ping", "id": "over-tls"})"), 0);
    const std::optional<Json> reply = replyTo(watcher, "over-tls");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ok"], true);
  }
}

TEST(ShowControl, APropWithoutTheCertificateTheBrokerAsksForStaysOffAndTheShowGoesOn) {
  TempDirectory folder;
  std::string why;
  std::optional<TlsFiles> tls = makeTlsFiles(folder.path(), why);
  if (!tls) GTEST_SKIP() << why;
  tls->clientsShowCertificates = true;
  MosquittoBroker broker(*tls);
  MqttWatcher watcher(broker);
  watcher.waitUntilSubscribed(broker);
  PtySession session({ORXTERM_BINARY,
                      {"--fast", "--control", broker.propUrl(), "--control-ca", tls->ca.string()},
                      folder.path(),
                      {{"ORXTERM_CONTROL_PASSWORD", propPassword}}});
  ASSERT_TRUE(session.waitForText("THE FILE USR.SCR IS MISSING", screenTimeout)) << session.screenText();
  std::this_thread::sleep_for(1500ms);
  session.write("\r");
  ASSERT_EQ(session.waitForExit(screenTimeout), 0);
  EXPECT_FALSE(watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); }, 100ms));
  EXPECT_NE(session.output().find("orxterm: show control: cannot reach the broker at 127.0.0.1:" +
                                  std::to_string(broker.port())),
            std::string::npos)
      << session.output();
}

}  // namespace
}  // namespace orx::testing
