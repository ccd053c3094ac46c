// Speed of the favourites list on a file of 10,000 records: loading it into the view model
// (look-up, read, parse, dates, list fill) and deleting one record (the walk and the file's text
// without its line), beside reading the file's bytes alone.
#include <benchmark/benchmark.h>
#include <giomm/init.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <string>

#include "favourites/RecordingViewModel.h"
#include "favourites/pure/record_line.h"
#include "platform/storage.h"
#include "platform/task.h"
#include "tests/support/main_loop.h"

namespace {

using namespace Pellora;

constexpr int kRecords = 10000;
constexpr int32_t kFirstId = 1481328000;

using testing::runTask;
using testing::waitUntil;

std::string favouritesText() {
  std::string text;
  // Ids step by 37, so they are all different, and the last, 1481328000 + 9999 * 37 = 1481697963,
  // still fits an int32_t.
  for (int i = 0; i < kRecords; ++i) {
    const int tid = 100000 + i;
    text += recordLine(
        kFirstId + i * 37, "http://***/read.php?tid=" + std::to_string(tid),
        "【分享】第" + std::to_string(tid) + "号帖子的标题，有一些中文文字 - 技术交流区");
  }
  return text;
}

// The return of start() is not taken as the end of loading: the wait runs until the list holds
// kRecords entries, so the favourites file must already hold them all.
std::shared_ptr<RecordingViewModel> loadedModel() {
  auto model = std::make_shared<RecordingViewModel>();
  model->start();
  waitUntil([&] { return model->Recordings->get_n_items() == kRecords; });
  return model;
}

void BM_ReadFileBytes(benchmark::State& state) {
  for (auto _ : state) {
    const std::string bytes =
        runTask(platform::LocalFolder::ReadBytesAsync(std::string(kFavouritesFile)));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ParseRecords(benchmark::State& state) {
  const std::string text = favouritesText();
  for (auto _ : state) benchmark::DoNotOptimize(parseRecords(text));
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);

void BM_LoadViewModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(loadedModel());
}
BENCHMARK(BM_LoadViewModel)->Unit(benchmark::kMillisecond);

void BM_DeleteOne(benchmark::State& state) {
  // Record 5000, with id 1481328000 + 5000 * 37 = 1481513000: a walk from either end passes about
  // half the list before it meets it.
  const std::string id = std::to_string(kFirstId + (kRecords / 2) * 37);
  const std::string file = favouritesText();
  for (auto _ : state) {
    // Each round needs a full model again, but loading it is not part of the time for a delete.
    state.PauseTiming();
    auto model = loadedModel();
    state.ResumeTiming();
    model->removeRecords(id);
    std::string text = removeRecordLines(file, id);
    benchmark::DoNotOptimize(text.data());
    state.PauseTiming();
    // Exactly 9999 entries must be left. The check and the model's destruction fall in the pause,
    // so neither is timed.
    if (model->Recordings->get_n_items() != kRecords - 1) state.SkipWithError("not deleted");
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  char folder[] = "/tmp/pellora-bench-XXXXXX";
  const std::string home = g_mkdtemp(folder);
  // GLib keeps the user folders it first works out, so both variables are set before the first
  // call of LocalFolder::path().
  g_setenv("XDG_DATA_HOME", home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", home.c_str(), TRUE);
  g_mkdir_with_parents(platform::LocalFolder::path().c_str(), 0700);
  const std::string text = favouritesText();
  const std::string path = platform::LocalFolder::path() + "/" + std::string(kFavouritesFile);
  g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Innermost first, because g_rmdir removes only an empty folder.
  g_remove(path.c_str());
  g_rmdir(platform::LocalFolder::path().c_str());
  g_rmdir(home.c_str());
  return 0;
}
