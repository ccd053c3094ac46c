// The frame's cache, history and failure rules, with small pages of the test's own.
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "platform/page.h"

using namespace Pellora::platform;

namespace {

// Runs once, before the first test. Pages build Gtk widgets, so Gtk must be started and gtkmm's
// wrapper types registered before Gtk::Builder can hand out C++ objects.
struct Gtk4 : ::testing::Environment {
  void SetUp() override {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
};
// The variable exists so that the call runs during static initialisation, ahead of the tests.
// GoogleTest takes ownership of the environment and deletes it.
const auto* const kGtk = ::testing::AddGlobalTestEnvironment(new Gtk4);

// The log that every TestPage appends to, in call order. It is global because the frame's factory
// makes the pages and the tests have no other path to them.
std::vector<std::string> events;

// A page that records its visits in `events` and counts its constructions in `made`, so a test can
// tell a kept instance from a new one.
class TestPage : public Page {
 public:
  explicit TestPage(NavigationCacheMode mode, std::string tag) : tag_(std::move(tag)) {
    loadComponent(Gtk::Builder::create_from_string(
        "<interface><object class='GtkBox' id='page'/></interface>"));
    setNavigationCacheMode(mode);
    ++made;
  }
  // Logs "to", the tag, the mode's number and the parameter, or "-" without one: "to EnabledA 0
  // p1". The cast throws std::bad_any_cast for any other type, so tests must pass
  // std::string("p1") and not a bare literal.
  void OnNavigatedTo(const NavigationEventArgs& e) override {
    std::string p = e.Parameter.has_value() ? std::any_cast<std::string>(e.Parameter) : "-";
    events.push_back("to " + tag_ + " " + std::to_string(static_cast<int>(e.NavigationMode)) + " " +
                     p);
  }
  void OnNavigatedFrom(const NavigationEventArgs&) override { events.push_back("from " + tag_); }
  static inline int made = 0;
  std::string tag_;
};

class FrameTest : public ::testing::Test {
 protected:
  // Both are globals that outlive a fixture, so counts and events of an earlier test would
  // otherwise leak into this one.
  void SetUp() override {
    events.clear();
    TestPage::made = 0;
  }
  // The start of the name picks the cache mode, so "Enabled0" and "Enabled10" are different pages
  // of the same mode. "Throws" and any name without a known prefix give the two ways of failing:
  // an exception and a null page.
  Frame frame{[](const std::string& name) -> std::shared_ptr<Page> {
    if (name.rfind("Enabled", 0) == 0)
      return std::make_shared<TestPage>(NavigationCacheMode::Enabled, name);
    if (name.rfind("Required", 0) == 0)
      return std::make_shared<TestPage>(NavigationCacheMode::Required, name);
    if (name.rfind("Disabled", 0) == 0)
      return std::make_shared<TestPage>(NavigationCacheMode::Disabled, name);
    if (name == "Throws") throw std::runtime_error("layout broken");
    return nullptr;
  }};
};

TEST_F(FrameTest, KeptPagesComeBackAndOthersAreMadeAnew) {
  ASSERT_TRUE(frame.Navigate("EnabledA", std::string("one")));
  auto a = frame.Content();
  ASSERT_TRUE(frame.Navigate("DisabledB"));
  auto b = frame.Content();
  ASSERT_TRUE(frame.Navigate("EnabledA", std::string("two")));
  EXPECT_EQ(frame.Content(), a);  // the parameter is not part of the key
  ASSERT_TRUE(frame.Navigate("DisabledB"));
  // `b` still holds the old page, so a new one cannot sit at the same address and the comparison
  // is meaningful.
  EXPECT_NE(frame.Content(), b);
  // One EnabledA and two DisabledB; the second visit to EnabledA made nothing.
  EXPECT_EQ(TestPage::made, 3);
}

TEST_F(FrameTest, OrderOfOneNavigationAndItsModes) {
  frame.Navigate("EnabledA", std::string("p1"));
  frame.Navigate("EnabledB", std::string("p2"));
  frame.GoBack();
  frame.GoForward();
  // The digits are the modes: 0 for Navigate, 1 for GoBack, 2 for GoForward. The old page hears
  // "from" before the new one hears "to", and going back or forward hands over the parameter of
  // the first visit again.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "to EnabledA 0 p1", "from EnabledA", "to EnabledB 0 p2", "from EnabledB",
                        "to EnabledA 1 p1", "from EnabledA", "to EnabledB 2 p2"}));
}

TEST_F(FrameTest, BackAndForwardStacks) {
  frame.Navigate("EnabledA");
  frame.Navigate("EnabledB");
  frame.Navigate("EnabledC");
  // A and B are behind; the shown page C is not counted.
  EXPECT_EQ(frame.BackStackDepth(), 2u);
  frame.GoBack();
  frame.GoBack();
  EXPECT_FALSE(frame.CanGoBack());
  EXPECT_TRUE(frame.CanGoForward());
  frame.Navigate("EnabledD");  // a new navigation clears the forward stack
  EXPECT_FALSE(frame.CanGoForward());
  EXPECT_EQ(frame.Content()->typeName(), "EnabledD");
  // Only A is left behind D, as B and C were on the forward stack that D cleared.
  frame.GoBack();
  EXPECT_EQ(frame.Content()->typeName(), "EnabledA");
}

TEST_F(FrameTest, DisablingDropsTheKeptInstanceAtOnce) {
  frame.Navigate("EnabledA");
  auto a = frame.Content();
  frame.Navigate("EnabledB");
  a->setNavigationCacheMode(NavigationCacheMode::Disabled);
  EXPECT_FALSE(frame.isKept("EnabledA"));
  frame.GoBack();  // going back makes a new one, given the saved parameter
  EXPECT_NE(frame.Content(), a);
}

TEST_F(FrameTest, AtMostTenEnabledPagesAreKeptAndRequiredOnesDoNotCount) {
  frame.Navigate("RequiredR");
  // Eleven pages, Enabled0 to Enabled10, one over the limit. RequiredR was visited before them
  // all, so it would be the first to go if it counted.
  for (int i = 0; i < 11; ++i) frame.Navigate("Enabled" + std::to_string(i));
  EXPECT_FALSE(frame.isKept("Enabled0"));  // least recently used goes first
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(frame.isKept("Enabled" + std::to_string(i)));
  EXPECT_TRUE(frame.isKept("RequiredR"));
}

TEST_F(FrameTest, FailuresRaiseNavigationFailedAndLeaveTheFrameAsItWas) {
  std::vector<std::string> failed;
  frame.NavigationFailed.connect(
      [&](NavigationFailedEventArgs& e) { failed.push_back(e.SourcePageType); });
  frame.Navigate("EnabledA");
  EXPECT_FALSE(frame.Navigate("Unknown"));
  EXPECT_FALSE(frame.Navigate("Throws"));
  EXPECT_EQ(failed, (std::vector<std::string>{"Unknown", "Throws"}));
  EXPECT_EQ(frame.Content()->typeName(), "EnabledA");
  EXPECT_FALSE(frame.CanGoBack());
}

class Reentrant : public TestPage {
 public:
  Reentrant() : TestPage(NavigationCacheMode::Disabled, "Reentrant") {}
  void OnNavigatedTo(const NavigationEventArgs& e) override {
    TestPage::OnNavigatedTo(e);
    // The result is stored for the test to read after the outer navigation has finished.
    nested = frame()->Navigate("EnabledX");
  }
  // Starts as true so that the test fails if OnNavigatedTo never runs.
  bool nested = true;
};

TEST(Frame, ANavigationAskedForDuringOneIsIgnored) {
  Frame frame([](const std::string& name) -> std::shared_ptr<Page> {
    if (name == "Reentrant") return std::make_shared<Reentrant>();
    // This factory makes a page for any other name, so "EnabledX" cannot be refused for being
    // unknown.
    return std::make_shared<TestPage>(NavigationCacheMode::Disabled, name);
  });
  frame.Navigate("Reentrant");
  auto page = std::dynamic_pointer_cast<Reentrant>(frame.Content());
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->nested);
}

}  // namespace
