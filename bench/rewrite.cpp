// Speed of the thread page rewrite beside a plain copy of the same bytes, on generated thread pages
// and on hostile pages (long lines of openings that never close).
//
//   bench_rewrite [benchmark options]      run, then print the ratios to memcpy and the targets
//   bench_rewrite --write-inputs DIR       write the generated pages to DIR/<name>.html
//   bench_rewrite --rewrite FILE HOST      print the rewrite of FILE for http://HOST/
#include "reader/pure/rewrite.h"

#include "bench/samples.h"
#include "platform/pure/regex.h"

// Must come before pcre2.h: it maps the generic pcre2_ names to the 8-bit functions, which take
// the pages as bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <string.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pellora::rewriteHtml;
using Pellora::ThreadOrigin;

const ThreadOrigin origin{"http", "bbs.example.cn", std::nullopt};

// A xorshift generator with a fixed seed, so that a build generates the same pages on each run and
// its timings can be compared.
class Random {
 public:
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to n - 1; n must not be 0.
  size_t below(size_t n) { return next() % n; }

 private:
  // Must not be 0: shifts and exclusive-ors of 0 give 0 again, and every draw would be the same.
  uint64_t state_ = 0x9e3779b97f4a7c15u;
};

const char* const hanzi[] = {
    "的", "一", "是", "在", "不", "了", "有", "和", "人", "这", "中", "大", "为", "上", "个",
    "国", "我", "以", "要", "他", "时", "来", "用", "们", "生", "到", "作", "地", "于", "出",
    "就", "分", "对", "成", "会", "可", "主", "发", "年", "动", "同", "工", "也", "能", "下",
    "过", "子", "说", "产", "种", "面", "而", "方", "后", "多", "定", "行", "学", "法", "所",
    "论", "坛", "帖", "回", "复", "楼", "主", "图", "片", "谢", "分", "享", "支", "持", "顶"};
const char* const punctuation[] = {"，", "。", "！", "？", "、", "：", "……"};

// Counts picks, not bytes: about one in twelve is punctuation, and a Chinese character takes three
// bytes in UTF-8, so 100 picks add roughly 300 bytes.
void appendText(Random& random, std::string& out, size_t characters) {
  for (size_t i = 0; i < characters; ++i) {
    out += random.below(12) == 0 ? punctuation[random.below(std::size(punctuation))]
                                 : hanzi[random.below(std::size(hanzi))];
  }
}

void appendPost(Random& random, std::string& out, size_t floor) {
  // From 100000 to 999999, so the id has six digits in each place it is used.
  const std::string id = std::to_string(100000 + random.below(900000));
  out +=
      "<tr><td class=\"r_two\" rowspan=\"2\" width=\"20%\" valign=\"top\"><b>用户" + id +
      "</b><br /><SCRIPT>showface('<BR><span style=\"padding:10px 0;\" id=\"face" + id +
      "\"><img src=\"images/face/" + std::to_string(random.below(60)) +
      ".gif\" width=\"100\" height=\"100\" border=\"0\" /></span>');</SCRIPT><br />级别: 新手上路"
      "<br />帖子: " +
      std::to_string(random.below(9000)) + "</td>\n";
  out += "<td class=\"r_one\" valign=\"top\"><span class=\"fl\">" + std::to_string(floor) +
         "楼</span><h4>回复</h4><div class=\"tpc_content\" id=\"read_" + id + "\">";
  // Three to eight parts, each 40 to 299 picks of text followed by one piece of markup.
  for (size_t part = 3 + random.below(6); part > 0; --part) {
    appendText(random, out, 40 + random.below(260));
    // Of five equal chances, one gives a smiley, two a posted picture, one a link and one plain
    // line breaks, which makes pictures the most frequent markup.
    switch (random.below(5)) {
      case 0:
        out += "<img src='images/post/smile/default/" + std::to_string(random.below(40)) +
               ".gif' border=0>";
        break;
      case 1:
      case 2:
        out += "<br /><input src='http://img.example.cn/attachment/2024/" + id + "_" +
               std::to_string(random.below(1000)) +
               ".jpg' type='image' onclick=\"window.open('read.php?action=image&url='"
               "+encodeURIComponent(location.href)+'&src='+encodeURIComponent(this.src))\" "
               "style=\"max-width:700px;cursor:pointer\" border='0'><br />";
        break;
      case 3:
        out += "<a href=\"read.php?tid=" + id + "&page=2\" target=\"_blank\">read.php?tid=" + id +
               "</a>";
        break;
      default:
        out += "<br /><br />";
    }
  }
  out += "</div></td></tr>\n";
}

// The size is a lower bound: posts are added whole until it is reached, then the closing tags
// follow. Each call starts from the same seed, so a larger page begins with the same posts as a
// smaller one.
std::string threadPage(size_t size) {
  Random random;
  std::string out =
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=utf-8\" />\n<title>求助帖子 - 论坛</title>\n<link rel=\"stylesheet\" "
      "href=\"images/style.css\" />\n<script src=\"js/global.js\"></script>\n</head>\n<body>\n"
      "<div id=\"header\"><a href=\"index.php\">论坛首页</a> &raquo; <a "
      "href=\"thread.php?fid=7\">讨论区</a></div>\n<table class=\"t\" width=\"100%\">\n";
  for (size_t floor = 1; out.size() < size; ++floor) appendPost(random, out, floor);
  out += "</table>\n</body></html>\n";
  return out;
}

// Adds whole units until the size is reached, so the result runs over by less than one unit, which
// the reserve allows for. The ten bytes of "<img src='" for 1048576 give 104858 units, 1048580
// bytes. An empty unit would never end the loop.
std::string repeated(std::string_view unit, size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

struct Input {
  std::string name;
  std::string text;
};

// Built once and never changed afterwards, because the registered benchmarks keep pointers to
// these texts until they run. The names matter too: summary() finds its targets by "page-1m", the
// "adv-" prefix and the "-1m" and "-2m" endings.
const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    const std::string avatarOpening =
        "<SCRIPT>showface('<BR><span style=\"padding:10px 0;\" id=\"face1\"><img";
    std::vector<Input> list;
    list.push_back({"page-100k", threadPage(100 << 10)});
    list.push_back({"page-1m", threadPage(1 << 20)});
    list.push_back({"page-10m", threadPage(10 << 20)});
    list.push_back({"adv-img-1m", repeated("<img src='", 1 << 20)});
    list.push_back({"adv-img-2m", repeated("<img src='", 2 << 20)});
    list.push_back({"adv-avatar-1m", repeated(avatarOpening, 1 << 20)});
    list.push_back({"adv-avatar-2m", repeated(avatarOpening, 2 << 20)});
    return list;
  }();
  return all;
}

void memcpyBench(benchmark::State& state, const std::string* text) {
  // Allocated once, outside the loop, so that only the copy is timed.
  std::string out(text->size(), '\0');
  for (auto _ : state) {
    memcpy(out.data(), text->data(), text->size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the written bytes as used; otherwise it could drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void rewriteBench(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    // The result is a new string each time, so its allocation counts towards the rewrite, unlike
    // in memcpyBench.
    std::string out = rewriteHtml(*text, origin);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// The picture step alone, as our match loop into one reserved buffer and as pcre2_substitute.
void pictureLoopBench(benchmark::State& state, const std::string* text) {
  const Pellora::platform::Regex regex(Pellora::rewriteRules::picturePattern);
  std::string out;
  // Twice the text leaves room for replacements longer than their matches, and clear() keeps the
  // capacity, so growing the buffer stays out of the timing as long as the result fits.
  out.reserve(2 * text->size());
  for (auto _ : state) {
    out.clear();
    regex.replaceAllInto(*text, Pellora::rewriteRules::pictureReplacement, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void pictureSubstituteBench(benchmark::State& state, const std::string* text) {
  const std::string_view pattern = Pellora::rewriteRules::picturePattern;
  const std::string_view replacement = Pellora::rewriteRules::pictureReplacement;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // Fixes which character ends a line for the pattern, rather than leaving it to the default the
  // library was built with.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                                   &error, &offset, context);
  // pcre2_substitute uses the JIT code when there is some and the interpreter otherwise.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  std::string out(2 * text->size(), '\0');
  for (auto _ : state) {
    // Goes in as the room in the buffer and comes back as the length written, so it is set anew
    // each round; otherwise the next round would see a smaller buffer.
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text->data()), text->size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL, data, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    // Zero or more is the number of replacements; a negative value is an error, such as a result
    // that outgrows the buffer. Leaving by break still reaches the frees below.
    if (rc < 0) {
      state.SkipWithError("pcre2_substitute failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  pcre2_compile_context_free(context);
}

// Takes the median seconds per iteration by benchmark name and returns the exit status: 1 when a
// measured target is missed. A benchmark left out by a filter reads as 0 and its comparison is
// skipped, so it neither fails the run nor gets divided by.
int summary(const std::map<std::string, double>& seconds) {
  auto time = [&](const std::string& name) {
    auto found = seconds.find(name);
    return found == seconds.end() ? 0.0 : found->second;
  };
  bool allMet = true;
  // Called while the printf arguments are evaluated: it gives the word to print and also remembers
  // a miss for the exit status.
  auto verdict = [&](bool met) {
    allMet = allMet && met;
    return met ? "met" : "MISSED";
  };
  std::printf("\nrewrite beside memcpy (speed of rewrite as a fraction of memcpy's):\n");
  for (const Input& input : inputs()) {
    double rewrite = time("rewrite/" + input.name), copy = time("memcpy/" + input.name);
    if (rewrite == 0 || copy == 0) continue;
    // Decimal megabytes: an input of 1 << 20 bytes counts as about 1.05 MB.
    double mb = input.text.size() / 1e6;
    std::printf("  %-14s rewrite %9.1f MB/s  memcpy %9.1f MB/s  rewrite = 1/%.1f of memcpy",
                input.name.c_str(), mb / rewrite, mb / copy, rewrite / copy);
    if (input.name == "page-1m")
      std::printf("  (target 1/25 at most: %s)", verdict(rewrite / copy <= 25));
    if (input.name.rfind("adv-", 0) == 0)
      std::printf("  (target 1/500 at most: %s)", verdict(rewrite / copy <= 500));
    std::printf("\n");
  }
  double loop = time("picture-step/match-loop/page-1m");
  double substitute = time("picture-step/pcre2_substitute/page-1m");
  if (loop > 0 && substitute > 0) {
    std::printf("  picture step on page-1m: the match loop is %.2fx as fast as pcre2_substitute\n",
                substitute / loop);
  }
  // Checks that time grows in line with the input. Twice the text should take about twice as long,
  // while a quadratic search would take about four times; 2.5 leaves some room for noise.
  for (const char* kind : {"adv-img", "adv-avatar"}) {
    double small = time(std::string("rewrite/") + kind + "-1m"),
           large = time(std::string("rewrite/") + kind + "-2m");
    if (small == 0 || large == 0) continue;
    std::printf("  %s: time for 2 MB / time for 1 MB = %.2f (target 2.5 at most: %s)\n", kind,
                large / small, verdict(large / small <= 2.5));
  }
  return allMet ? 0 : 1;
}

int writeInputs(const std::string& folder) {
  for (const Input& input : inputs()) {
    const std::string path = folder + "/" + input.name + ".html";
    std::ofstream file(path, std::ios::binary);
    file << input.text;
    // Flushing here brings out errors still hidden in the buffer, and a file that could not be
    // opened fails here too. The folder must exist already.
    if (!file.flush()) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}

// Only the rewritten bytes go to standard output and messages go to standard error, so the output
// can be redirected and compared.
int rewriteFile(const std::string& path, const std::string& host) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::cout << rewriteHtml(text.str(), {"http", host, std::nullopt});
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-inputs") return writeInputs(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--rewrite") return rewriteFile(argv[2], argv[3]);

  // The linearity check divides two of these: several samples each, compared by their medians.
  constexpr int kHostileRepetitions = 7;
  for (const Input& input : inputs()) {
    auto* copy =
        benchmark::RegisterBenchmark(("memcpy/" + input.name).c_str(), memcpyBench, &input.text);
    auto* rewrite =
        benchmark::RegisterBenchmark(("rewrite/" + input.name).c_str(), rewriteBench, &input.text);
    // Each repetition reaches the reporter as a sample of its own, so the medians here are taken
    // over seven values.
    if (input.name.rfind("adv-", 0) == 0) {
      copy->Repetitions(kHostileRepetitions);
      rewrite->Repetitions(kHostileRepetitions);
    }
  }
  for (const Input& input : inputs()) {
    if (input.name != "page-1m") continue;
    // Both names are repeated in summary(), which looks them up letter for letter.
    benchmark::RegisterBenchmark("picture-step/match-loop/page-1m", pictureLoopBench, &input.text);
    benchmark::RegisterBenchmark("picture-step/pcre2_substitute/page-1m", pictureSubstituteBench,
                                 &input.text);
  }
  // Samples of the sizes taken in turns, so that a busy spell of the machine falls on both.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Placed straight after the program name and before the caller's options, so that the same flag
  // given on the command line comes later and wins.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Initialize has taken out the options it knows and lowered the count, so whatever remains is
  // unknown.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  SampleReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return summary(reporter.medians());
}
