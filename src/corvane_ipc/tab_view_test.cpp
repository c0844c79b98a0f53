#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_ipc/tab_view.records.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

TabView resident_page() {
  TabView view;
  view.id = "01J0000000000000000000000A";
  view.projection_revision = "0000000000000000000000000000001a";
  view.title = "Example";
  view.url = "https://example.com/";
  view.can_go_back = true;
  return view;
}

TEST(TabViewJson, WritesEveryKeyInOrder) {
  struct Case {
    std::string_view name;
    TabView view;
    std::string_view json;
  };
  auto internal = resident_page();
  internal.url.reset();
  internal.content = TabContentView::Settings;
  auto sleeping = resident_page();
  sleeping.availability = TabAvailability{TabAvailability::Sleeping{}};
  auto waiting = resident_page();
  waiting.availability = TabAvailability{TabAvailability::WaitingForCapacity{"https://example.com/"}};
  auto certificate = resident_page();
  certificate.failure = TabFailure{"https://example.com/",
                                   TabFailureReason::Insecure,
                                   TabCertificateProblem::Expired,
                                   false,
                                   std::nullopt,
                                   true};
  auto blocked = resident_page();
  blocked.failure = TabFailure{"https://ads.example/",
                               TabFailureReason::Blocked,
                               std::nullopt,
                               false,
                               TabBlockReason::FilterLists,
                               false};
  auto muted = resident_page();
  muted.audio = TabAudioView{true, true};
  muted.zoom = 110;
  muted.capture = MediaCaptureView{"7", CaptureDeviceStateView::Active, CaptureDeviceStateView::None};
  muted.page_request = PageRequestView{PageRequestView::Unresponsive{}};
  muted.page_request_serial = 3;

  const Case cases[] = {
      {"resident", resident_page(),
       R"({"id":"01J0000000000000000000000A","projection_revision":"0000000000000000000000000000001a",)"
       R"("title":"Example","url":"https://example.com/","content":"web","loading":false,"page_request":null,)"
       R"("page_request_serial":null,"availability":null,"failure":null,"certificate_exception":false,)"
       R"("can_go_back":true,"can_go_forward":false,"icon":null,"capture":null,"zoom":null,"audio":null})"},
      {"internal", internal,
       R"({"id":"01J0000000000000000000000A","projection_revision":"0000000000000000000000000000001a",)"
       R"("title":"Example","url":null,"content":"settings","loading":false,"page_request":null,)"
       R"("page_request_serial":null,"availability":null,"failure":null,"certificate_exception":false,)"
       R"("can_go_back":true,"can_go_forward":false,"icon":null,"capture":null,"zoom":null,"audio":null})"},
      {"sleeping", sleeping, R"("availability":{"state":"sleeping"})"},
      {"waiting", waiting, R"("availability":{"state":"waiting_for_capacity","url":"https://example.com/"})"},
      {"certificate", certificate,
       R"("failure":{"url":"https://example.com/","reason":"insecure","certificate":"expired",)"
       R"("can_continue":false,"blocked":null,"covers_page":true})"},
      {"blocked", blocked,
       R"("failure":{"url":"https://ads.example/","reason":"blocked","certificate":null,"can_continue":false,)"
       R"("blocked":"filter_lists","covers_page":false})"},
      {"muted", muted, R"("page_request":{"kind":"unresponsive"},"page_request_serial":3,)"},
      {"muted", muted,
       R"("capture":{"navigation_id":"7","camera":"active","microphone":"none"},"zoom":110,)"
       R"("audio":{"muted":true,"can_mute":true}})"},
  };
  for (const Case& c : cases) {
    const std::string json = corvane_json::to_json(c.view);
    if (c.json.front() == '{') {
      EXPECT_EQ(json, c.json) << c.name;
    } else {
      EXPECT_NE(json.find(c.json), std::string::npos) << c.name << ": " << json;
    }
  }
}

TEST(PageRequestViewJson, WritesTheTagFirst) {
  const PageRequestView popup{PageRequestView::Popup{"b.example", std::nullopt}};
  EXPECT_EQ(corvane_json::to_json(popup), R"({"kind":"popup","host":"b.example","site":null})");
  const PageRequestView download{PageRequestView::Download{4, "a.example", "a.pdf", false, true}};
  EXPECT_EQ(
      corvane_json::to_json(download),
      R"({"kind":"download","request":4,"site":"a.example","filename":"a.pdf","allowed":false,"unclicked":true})");
}

}  // namespace
}  // namespace corvane_ipc
