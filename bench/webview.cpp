// The pages' web views with the real WebKit on a display, against the test forum:
//
//   tap-to-loaded/related       a thread opened in a new view over one showing a board list (kept
//                               beneath, as the frame keeps pages), the view made as the pages
//                               make theirs: in the running web process
//   tap-to-loaded/own-process   the same in a view with a web process of its own, as every page's
//                               view had before
//   memory/lone-view            anonymous memory of a program and its web engine showing the
//                               thread in one lone view
//   memory/app-three-pages      the same for the application with the board index, a list and
//                               the thread open
//
// Each memory figure comes from a fresh process of this program (--lone-view, --app-three-pages),
// which prints "anon_kib N web_processes M" (and each process's share on stderr). The summary gives
// the ratios and the targets and the exit status is 1 when one is missed. Run it as README says: on
// a display, with a D-Bus session and a home of its own.
#include "platform/webview.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/resources.h"
#include "bench/samples.h"
#include "platform/application.h"
#include "platform/network.h"
#include "platform/page.h"
#include "platform/settings.h"
#include "reader/AppBarPage.h"
#include "shell/App.h"
#include "tests/forum/forum.h"
#include "tests/support/main_loop.h"
#include "tests/support/processes.h"

namespace {

using Clock = std::chrono::steady_clock;
using Pellora::testing::anonymousKiB;
using Pellora::testing::processTree;
using Pellora::testing::TestForum;
using Pellora::testing::waitUntil;
using Pellora::testing::webProcesses;

constexpr int kFid = 1;
constexpr int kTid = 101;
constexpr int kSamples = 9;

// Lets the web engine finish what a load left (layout, paint, caches) before memory is read.
void settle() {
  const auto until = Clock::now() + std::chrono::seconds(2);
  waitUntil([&] { return Clock::now() >= until; }, 3000);
}

void initDisplay() {
  gtk_init();
  Gtk::init_gtkmm_internals();
  pellora_register_resource();
  // The renderer the application's window would have.
  Pellora::platform::chooseRenderer(gdk_display_get_default());
}

TestForum& forum() {
  static TestForum* made = [] {
    auto* f = new TestForum();
    f->start();
    return f;
  }();
  return *made;
}

std::string threadUrl() {
  return forum().url(TestForum::threadPath(kTid, false));
}

// A view with a web process of its own, on the application's network session, as every page's
// view was made before they shared one process.
struct OwnView {
  explicit OwnView(Gtk::Box& box) {
    view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", Pellora::platform::networkSession(), nullptr)));
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(box.gobj(), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
  }
  ~OwnView() {
    g_signal_handlers_disconnect_by_data(view, &loaded);
    g_object_unref(view);
  }
  bool load(const std::string& uri) {
    loaded = false;
    webkit_web_view_load_uri(view, uri.c_str());
    return waitUntil([&] { return loaded; });
  }
  WebKitWebView* view;
  bool loaded = false;
};

// A window showing a board list in a page's view; new views open beside it as the frame opens
// a page: on top, the shown one kept beneath.
struct Beside {
  Beside() {
    window.set_default_size(360, 720);
    window.set_child(stack);
    stack.add(shown);
    showing = std::make_unique<Pellora::platform::WebView>(shown);
    window.present();
    bool done = false;
    showing->NavigationCompleted.connect([&](bool) { done = true; });
    showing->navigate(forum().url(TestForum::boardPath(kFid)));
    waitUntil([&] { return done; });
  }
  Gtk::Window window;
  Gtk::Stack stack;
  Gtk::Box shown;
  std::unique_ptr<Pellora::platform::WebView> showing;
};

Beside& beside() {
  static Beside* made = new Beside();
  return *made;
}

// Pages stay open, as the frame keeps them: no view's process ends and is taken up again by the
// next one, which would spare it the start of a process of its own.
struct Opened {
  std::unique_ptr<Gtk::Box> box;
  std::unique_ptr<Pellora::platform::WebView> related;
  std::unique_ptr<OwnView> own;
};

std::map<std::string, std::vector<double>> tapSeconds;  // every tap's time, by benchmark

void tapToLoaded(benchmark::State& state, bool related) {
  Beside& b = beside();
  const std::string url = threadUrl();
  std::vector<Opened> opened;
  for (auto _ : state) {
    Opened page{std::make_unique<Gtk::Box>(), nullptr, nullptr};
    b.stack.add(*page.box);
    const auto start = Clock::now();
    b.stack.set_visible_child(*page.box);
    bool loaded = false;
    if (related) {
      page.related = std::make_unique<Pellora::platform::WebView>(*page.box);
      page.related->NavigationCompleted.connect([&](bool ok) { loaded = ok; });
      page.related->navigate(url);
      waitUntil([&] { return loaded; });
    } else {
      page.own = std::make_unique<OwnView>(*page.box);
      loaded = page.own->load(url);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!loaded) {
      state.SkipWithError("the thread did not load");
      break;
    }
    tapSeconds[related ? "related" : "own-process"].push_back(seconds);
    // The next tap starts from the list shown again, with the web engine at rest.
    b.stack.set_visible_child(b.shown);
    bool answered = false;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(b.showing->widget()), "1", -1, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &answered);
    waitUntil([&] { return answered; });
    opened.push_back(std::move(page));
  }
  for (Opened& page : opened) {
    page.related.reset();
    page.own.reset();
    b.stack.remove(*page.box);
  }
}

struct Memory {
  long anonKiB = 0;
  int webProcesses = 0;
};

Memory measureTree() {
  Memory m;
  for (const auto& p : processTree()) {
    m.anonKiB += anonymousKiB(p.pid);
    std::fprintf(stderr, "    %-16s %7ld KiB\n", p.name.c_str(), anonymousKiB(p.pid));
  }
  m.webProcesses = static_cast<int>(webProcesses().size());
  return m;
}

int printMemory() {
  const Memory m = measureTree();
  std::printf("anon_kib %ld web_processes %d\n", m.anonKiB, m.webProcesses);
  return 0;
}

int loneView() {
  initDisplay();
  Gtk::Window window;
  Gtk::Box box;
  window.set_default_size(360, 720);
  window.set_child(box);
  window.present();
  OwnView view(box);
  if (!view.load(threadUrl())) return 1;
  settle();
  return printMemory();
}

int appThreePages() {
  namespace platform = Pellora::platform;
  forum();
  platform::LocalSettings::current().insert("autoUrl", "1");
  platform::ApplicationHost host(PELLORA_APP_ID, [] {
    return std::make_unique<Pellora::App>(
        Pellora::BuildSettings{forum().host(), forum().host(), ""});
  });
  host.registerAndActivate();
  auto& frame = *host.application()->window().Content();
  auto web = [&]() -> platform::WebView& {
    return *std::dynamic_pointer_cast<Pellora::AppBarPage>(frame.Content())->web;
  };
  auto shows = [&](const std::string& type, const std::string& title) {
    return waitUntil([&] {
      return frame.Content() && frame.Content()->typeName() == type &&
             web().documentTitle() == title;
    });
  };
  if (!shows("Pellora.openIndex", "版块首页")) return 1;
  platform::LocalSettings::current().insert("openListUrl", forum().url(TestForum::boardPath(kFid)));
  frame.Navigate("Pellora.openList");
  if (!shows("Pellora.openList", TestForum::boardTitle(kFid))) return 1;
  platform::LocalSettings::current().insert("openThreadUrl", threadUrl());
  frame.Navigate("Pellora.openThread");
  if (!shows("Pellora.openThread", TestForum::threadDocumentTitle(kTid))) return 1;
  settle();
  return printMemory();
}

// Runs this program again with the option and reads its figures.
bool measureIn(const char* option, Memory& out) {
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  char* argv[] = {self, const_cast<char*>(option), nullptr};
  // Folders of its own: no settings or cookie store shared with this process.
  char* home = g_dir_make_tmp("pellora-bench-XXXXXX", nullptr);
  char** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (std::string(home) + "/data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), TRUE);
  char* output = nullptr;
  int status = 0;
  const bool ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                                nullptr, &status, nullptr);
  g_strfreev(env);
  char* remove[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), home, nullptr};
  g_spawn_sync(nullptr, remove, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  g_free(home);
  g_free(self);
  const bool ok =
      ran && g_spawn_check_wait_status(status, nullptr) && output &&
      std::sscanf(output, "anon_kib %ld web_processes %d", &out.anonKiB, &out.webProcesses) == 2;
  g_free(output);
  return ok;
}

std::map<std::string, Memory> memories;

void memoryBench(benchmark::State& state, const char* option) {
  Memory m;
  for (auto _ : state) {
    if (!measureIn(option, m)) {
      state.SkipWithError("the measuring process failed");
      return;
    }
  }
  state.counters["anon_MB"] = m.anonKiB * 1024.0 / 1e6;
  state.counters["web_processes"] = m.webProcesses;
  memories[option] = m;
}

int summary() {
  bool allMet = true;
  auto verdict = [&](bool met) {
    allMet = allMet && met;
    return met ? "met" : "MISSED";
  };
  std::printf("\nnew page beside one showing, tap to loaded (median of %d):\n", kSamples);
  const double related = median(tapSeconds["related"]);
  const double own = median(tapSeconds["own-process"]);
  if (related > 0 && own > 0) {
    std::printf(
        "  related view %.1f ms, own process %.1f ms: related = 1/%.1f of own "
        "(target 1/3 at most: %s)\n",
        related * 1e3, own * 1e3, own / related, verdict(related * 3 <= own));
  } else {
    std::printf("  not measured: %s\n", verdict(false));
  }
  auto lone = memories.find("--lone-view");
  auto app = memories.find("--app-three-pages");
  std::printf("anonymous memory of the program and its web engine:\n");
  if (lone != memories.end() && app != memories.end()) {
    const double loneMB = lone->second.anonKiB * 1024.0 / 1e6;
    const double appMB = app->second.anonKiB * 1024.0 / 1e6;
    std::printf("  lone view, one page: %.1f MB (%d web process)\n", loneMB,
                lone->second.webProcesses);
    std::printf(
        "  application, three pages kept: %.1f MB, %.2fx the lone view (target under "
        "260 MB: %s), %d web process (target 1: %s)\n",
        appMB, appMB / loneMB, verdict(appMB < 260), app->second.webProcesses,
        verdict(app->second.webProcesses == 1));
  } else {
    std::printf("  not measured: %s\n", verdict(false));
  }
  return allMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--lone-view") return loneView();
  if (argc == 2 && std::string(argv[1]) == "--app-three-pages") return appThreePages();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  initDisplay();
  benchmark::RegisterBenchmark("tap-to-loaded/related", tapToLoaded, true)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kSamples);
  benchmark::RegisterBenchmark("tap-to-loaded/own-process", tapToLoaded, false)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kSamples);
  benchmark::RegisterBenchmark("memory/lone-view", memoryBench, "--lone-view")
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memory/app-three-pages", memoryBench, "--app-three-pages")
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return summary();
}
