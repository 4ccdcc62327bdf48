#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "PropOnBroker.hpp"

namespace orx::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every file of the data folder with its bytes.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = fileText(entry.path());
  }
  return contents;
}

// A broker, a watcher and the prop at the warning screen, connected.
struct PropAtWarning {
  explicit PropAtWarning(std::vector<std::string> options = {"--fast"}) : watcher(broker), prop(broker, options) {
    if (!watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "online"); })) {
      throw std::runtime_error("the prop never came online: " + broker.log());
    }
    if (!session().waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) {
      throw std::runtime_error("no warning screen: " + session().screenText());
    }
  }
  PtySession& session() { return *prop.session; }
  // Sends the command with this id and returns the reply.
  Json command(const std::string& payload, const std::string& id) {
    if (publishCommand(broker, payload) != 0) throw std::runtime_error("mosquitto_pub failed");
    const std::optional<Json> reply = replyTo(watcher, id);
    if (!reply) throw std::runtime_error("no reply to " + payload);
    return *reply;
  }

  MosquittoBroker broker;
  MqttWatcher watcher;
  Prop prop;
};

TEST(ShowControlCommands, BadCommandsAreRefusedWithAReasonAndChangeNothing) {
  PropAtWarning stage;
  struct Case {
    std::string payload;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"{not json", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"cmd": "fly"})", "unknown command"},
      {R"({"cmd": "reset", "force": true})", "unknown field \"force\" for reset"},
      {R"({"cmd": "type", "text": 5})", "\"text\" must be a text"},
      {R"({"cmd": "type", "text": "日本"})", "no code page 437 form: U+65E5"},
      {R"({"cmd": "type", "text": ")" + std::string(256, 'a') + R"("})", "longer than 255 characters"},
      {R"({"cmd": "goto", "screen": "History"})", "\"screen\" must be Start or Warning"},
      {R"({"cmd": "key", "key": "Hyper+Q"})", "unknown key"},
      {R"({"cmd": "alarm-data", "phone": "1"})", "\"place\" is missing"},
      {R"({"cmd": "ping", "id": 7})", "\"id\" must be a text"},
      {R"({"cmd": "type", "text": ")" + std::string(5000, 'a') + R"("})", "longer than 4096 bytes"},
      {R"({"cmd": "release"})", "the run is not held"},
      {R"({"cmd": "skip"})", "nothing to skip"},
  };
  for (const Case& c : cases) ASSERT_EQ(publishCommand(stage.broker, c.payload), 0) << c.payload;
  ASSERT_TRUE(stage.watcher.waitFor([&](const MqttMessage&) {
    const auto events = stage.watcher.events();
    return std::count_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "reply"; }) >=
           static_cast<long>(cases.size());
  }));
  std::vector<Json> replies;
  for (const Json& event : stage.watcher.events()) {
    if (event["event"] == "reply") replies.push_back(event);
  }
  ASSERT_EQ(replies.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].payload.substr(0, 60));
    EXPECT_EQ(replies[i]["ok"], false);
    EXPECT_NE(replies[i].value("error", "").find(cases[i].error), std::string::npos) << replies[i];
  }
  EXPECT_TRUE(stage.session().waitForText("ENTER YOUR ACCESS CODE:", 1s));
  EXPECT_EQ(lastState(stage.watcher)["screen"], "Warning");
  EXPECT_EQ(lastState(stage.watcher)["run"], 1);
  // A bare word, in any case, is the command without arguments.
  ASSERT_EQ(publishCommand(stage.broker, "PING"), 0);
  EXPECT_TRUE(stage.watcher.waitFor([](const MqttMessage& m) {
    return m.event() == "reply" && m.json()["cmd"] == "ping" && m.json()["ok"] == true;
  }));
}

TEST(ShowControlCommands, MoreThanFiftyCommandsASecondAreRefused) {
  PropAtWarning stage;
  ASSERT_EQ(publishCommands(stage.broker, std::vector<std::string>(80, "ping")), 0);
  ASSERT_TRUE(stage.watcher.waitFor([&](const MqttMessage&) {
    const auto events = stage.watcher.events();
    return std::count_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "reply"; }) >= 80;
  }));
  int refused = 0;
  int answered = 0;
  for (const Json& event : stage.watcher.events()) {
    if (event["event"] != "reply") continue;
    (event["ok"] == true ? answered : refused) += 1;
    if (event["ok"] == false) {
      EXPECT_NE(event.value("error", "").find("more than 50 commands a second"), std::string::npos);
    }
  }
  EXPECT_LE(answered, 50);
  EXPECT_GE(refused, 30);
}

TEST(ShowControlCommands, TypeAndKeyAreTakenAsTheKeyboardsAndTheHiddenCodesAreNeverPublished) {
  PropAtWarning stage;
  EXPECT_EQ(stage.command(R"({"cmd": "type", "text": "Kobra", "id": "t1"})", "t1")["ok"], true);
  EXPECT_EQ(stage.command(R"({"cmd": "key", "key": "Enter", "id": "t2"})", "t2")["ok"], true);
  ASSERT_TRUE(stage.session().waitForText("(P)ersonal Data OR (A)Larm Data?", screenTimeout))
      << stage.session().screenText();
  ASSERT_TRUE(stage.watcher.waitForEvent("access"));
  for (const Json& event : stage.watcher.events()) {
    if (event["event"] == "access") {
      EXPECT_EQ(event["kind"], "input-mode");
      EXPECT_FALSE(event.contains("code"));
    }
  }
  for (const MqttMessage& message : stage.watcher.messages()) {
    if (message.topic == std::string(propRoot) + "/cmd") continue;  // the desk's own command
    EXPECT_EQ(message.payload.find("KOBRA"), std::string::npos) << message.payload;
    EXPECT_EQ(message.payload.find("Kobra"), std::string::npos) << message.payload;
  }
}

TEST(ShowControlCommands, HoldStopsTheRunAndDropsTheKeysTypedMeanwhileUntilRelease) {
  PropAtWarning stage;
  EXPECT_EQ(stage.command(R"({"cmd": "hold", "id": "h1"})", "h1")["ok"], true);
  ASSERT_TRUE(waitForState(stage.watcher, [](const Json& s) { return s["held"] == true; }));
  stage.session().write("ZZZ\r");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(stage.session().screenText().find("ZZZ"), std::string::npos);
  EXPECT_EQ(stage.command(R"({"cmd": "type", "text": "x", "id": "h2"})", "h2")["error"],
            "the run is held: release it first");
  EXPECT_EQ(stage.command(R"({"cmd": "release", "id": "h3"})", "h3")["ok"], true);
  ASSERT_TRUE(waitForState(stage.watcher, [](const Json& s) { return s["held"] == false; }));
  stage.session().write("1\r");
  ASSERT_TRUE(stage.session().waitForText("Enter Subjects last name:", screenTimeout)) << stage.session().screenText();
  // The event may still be on its way through the broker when the screen shows.
  ASSERT_TRUE(stage.watcher.waitForEvent("access"));
  const auto events = stage.watcher.events();
  const auto access = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "access"; });
  ASSERT_NE(access, events.end());
  EXPECT_EQ((*access)["code"], "1");
}

TEST(ShowControlCommands, BlankShowsBlackWhileTheRunGoesOnAndUnblankShowsTheScreen) {
  PropAtWarning stage;
  EXPECT_EQ(stage.command(R"({"cmd": "blank", "id": "b1"})", "b1")["ok"], true);
  ASSERT_TRUE(waitForState(stage.watcher, [](const Json& s) { return s["blanked"] == true; }));
  stage.session().pump(300ms);
  EXPECT_EQ(stage.session().screenText().find_first_not_of(" \n"), std::string::npos) << stage.session().screenText();
  const VTermScreenCell corner = stage.session().cell(1, 1);
  EXPECT_LT(corner.bg.rgb.red + corner.bg.rgb.green + corner.bg.rgb.blue, 30);
  stage.session().write("1\r");
  ASSERT_TRUE(stage.watcher.waitFor([](const MqttMessage& m) {
    return m.event() == "screen" && m.json()["screen"] == "SubjectEntry";
  }));
  EXPECT_EQ(stage.command(R"({"cmd": "unblank", "id": "b2"})", "b2")["ok"], true);
  EXPECT_TRUE(stage.session().waitForText("Enter Subjects last name:", screenTimeout)) << stage.session().screenText();
}

TEST(ShowControlCommands, GotoJumpsToTheWarningScreenKeepingTheRun) {
  PropAtWarning stage;
  stage.session().write("1\r");
  ASSERT_TRUE(stage.session().waitForText("Enter Subjects last name:", screenTimeout));
  EXPECT_EQ(stage.command(R"({"cmd": "goto", "screen": "Warning", "id": "g1"})", "g1")["ok"], true);
  ASSERT_TRUE(stage.session().waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << stage.session().screenText();
  EXPECT_EQ(lastState(stage.watcher)["run"], 1);
}

TEST(ShowControlCommands, AlarmDataIsWrittenAsInputModeWritesIt) {
  PropAtWarning stage;
  const Json reply =
      stage.command(R"({"cmd": "alarm-data", "phone": "(555)010-2020", "place": "Zürich, CH", "id": "a1"})", "a1");
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(fileText(stage.prop.data / "ALARM.DAT"), "\"(555)010-2020\",\"Z\x81rich, CH\"\r\n");
  ASSERT_TRUE(stage.watcher.waitFor([](const MqttMessage& m) {
    return m.event() == "record-written" && m.json()["file"] == "ALARM.DAT";
  }));
}

TEST(ShowControlCommands, SkipEndsTheTitleHoldAndTheBannerPause) {
  // Long pauses: the title hold alone would last 30 s.
  MosquittoBroker broker;
  MqttWatcher watcher(broker);
  Prop prop(broker, {"--pass-delay", "2000", "--sound", "none", "--tempo", "100"});
  ASSERT_TRUE(waitForState(watcher, [](const Json& s) { return s["screen"] == "Start"; })) << broker.log();
  ASSERT_EQ(publishCommand(broker, R"({"cmd": "skip", "id": "s1"})"), 0);
  ASSERT_TRUE(waitForState(watcher, [](const Json& s) { return s["screen"] == "Connection"; }));
  ASSERT_TRUE(prop.session->waitForText("DATA ACCESS PROGRAM", 5s)) << prop.session->screenText();
  ASSERT_EQ(publishCommand(broker, R"({"cmd": "skip", "id": "s2"})"), 0);
  ASSERT_TRUE(prop.session->waitForText("DIALING", 5s)) << prop.session->screenText();
  EXPECT_EQ(replyTo(watcher, "s1").value_or(Json{})["ok"], true);
  EXPECT_EQ(replyTo(watcher, "s2").value_or(Json{})["ok"], true);
}

TEST(ShowControlCommands, ResetInTheMiddleOfInputModeStartsANewRunAndLeavesTheRecordsIntact) {
  PropAtWarning stage({"--fast", "--loop"});
  const auto before = folderContents(stage.prop.data);
  stage.session().write("KOBRA\rP\r");
  ASSERT_TRUE(stage.watcher.waitFor([](const MqttMessage& m) {
    return m.event() == "screen" && m.json()["screen"] == "Statistics";
  }));
  stage.session().write("HALLORAN\rSOMEONE\r");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stage.command(R"({"cmd": "reset", "id": "r1"})", "r1")["ok"], true);
  ASSERT_TRUE(waitForState(stage.watcher, [](const Json& s) { return s["run"] == 2; }));
  ASSERT_TRUE(stage.session().waitForText("ENTER YOUR ACCESS CODE:", screenTimeout)) << stage.session().screenText();
  EXPECT_EQ(folderContents(stage.prop.data), before);
  const auto events = stage.watcher.events();
  const auto ended = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "ended"; });
  ASSERT_NE(ended, events.end());
  EXPECT_EQ((*ended)["how"], "reset");
}

TEST(ShowControlCommands, QuitEndsTheRunAndTheLoopWithStatusZero) {
  PropAtWarning stage({"--fast", "--loop"});
  EXPECT_EQ(stage.command(R"({"cmd": "quit", "id": "q1"})", "q1")["ok"], true);
  EXPECT_EQ(stage.session().waitForExit(screenTimeout), 0);
  ASSERT_TRUE(stage.watcher.waitFor([](const MqttMessage& m) { return isStatus(m, "offline"); }));
  const auto events = stage.watcher.events();
  EXPECT_EQ(events.back()["event"], "ended");
  EXPECT_EQ(events.back()["how"], "quit");
  EXPECT_TRUE(sameModes(stage.session().modesAtStart(), stage.session().modesNow()));
}

// The road to the alarm: a code above the lock's threshold, a subject, and a special code above it.
void roadToTheAlarm(PtySession& session) {
  session.write("9\r");
  ASSERT_TRUE(session.waitForText("Enter Subjects last name:", screenTimeout)) << session.screenText();
  session.write("HALLORAN\rM\r1\r");
  ASSERT_TRUE(session.waitForText("Personal History (Y/N)?", screenTimeout)) << session.screenText();
  session.write("Y");
  ASSERT_TRUE(session.waitForText("ENTER SPECIAL ACCESS CODE:", screenTimeout)) << session.screenText();
  session.write("9\r");
  ASSERT_TRUE(session.waitForText("PHONE TRACED TO", screenTimeout)) << session.screenText();
}

TEST(ShowControlCommands, TheAlarmsPayoffStaysForAKeyOrUntilSkipped) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "a key" : "skip");
    PropAtWarning stage({"--fast", "--alarm-hold", "key"});
    roadToTheAlarm(stage.session());
    std::this_thread::sleep_for(1500ms);
    stage.session().pump(100ms);
    EXPECT_NE(stage.session().screenText().find("PHONE TRACED TO (410)555-0116"), std::string::npos);
    EXPECT_FALSE(stage.session().waitForExit(10ms));
    if (byKey) {
      stage.session().write(" ");
    } else {
      EXPECT_EQ(stage.command(R"({"cmd": "skip", "id": "k1"})", "k1")["ok"], true);
    }
    EXPECT_EQ(stage.session().waitForExit(screenTimeout), 0);
    const auto events = stage.watcher.events();
    const auto alarm = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "alarm"; });
    ASSERT_NE(alarm, events.end());
    EXPECT_EQ((*alarm)["phone"], "(410)555-0116");
    EXPECT_EQ((*alarm)["place"], "BRANDT FALLS, MD");
    ASSERT_TRUE(stage.watcher.waitForEvent("ended"));
    EXPECT_EQ(stage.watcher.events().back()["how"], "alarm");
  }
}

TEST(ShowControlCommands, HoldOnTheAlarmScreenKeepsItUpUntilRelease) {
  PropAtWarning stage({"--fast", "--alarm-hold", "2"});
  roadToTheAlarm(stage.session());
  EXPECT_EQ(stage.command(R"({"cmd": "hold", "id": "h1"})", "h1")["ok"], true);
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(stage.session().waitForExit(10ms));
  EXPECT_NE(stage.session().screenText().find("PHONE TRACED TO"), std::string::npos);
  EXPECT_EQ(stage.command(R"({"cmd": "release", "id": "h2"})", "h2")["ok"], true);
  EXPECT_EQ(stage.session().waitForExit(screenTimeout), 0);
}

}  // namespace
}  // namespace orx::testing
