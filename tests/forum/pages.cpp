// The forum's pages, written the way the forum writes its markup.
#include "tests/forum/pages.h"

#include <glib.h>

#include <array>
#include <string>

#include "tests/forum/forum.h"

namespace Pellora::testing {
namespace {

// Indexed by fid - 1. boardName checks fid against kBoards first, so this array needs at least
// kBoards names.
constexpr std::array<const char*, 5> kBoardNames = {"综合讨论区", "技术交流区", "图片分享区",
                                                    "生活杂谈区", "新手求助区"};
constexpr std::array<const char*, 8> kTopics = {
    "周末去哪儿走走", "新人报到，请多关照", "分享几张随手拍", "求推荐一本好书",
    "今天的晚饭",     "路边遇到的小猫",     "旧相机试拍",     "雨后的街道"};
constexpr std::array<const char*, 6> kAuthors = {"晨风", "细雨", "远山", "小舟", "青禾", "白石"};

const std::string kEncodedNamedPicture = "/pics/%E5%9B%BE%E7%89%87.png";

// The length is passed along, so the view need not end in a NUL. GLib allocates the escaped text,
// which is copied and then released with g_free.
std::string escape(std::string_view text) {
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string result(escaped);
  g_free(escaped);
  return result;
}

// As the page's own script would encode it (encodeURIComponent).
std::string encodeComponent(std::string_view text) {
  // g_uri_escape_string reads up to a NUL, hence the temporary string. With no extra characters
  // allowed and FALSE for UTF-8, "/" becomes "%2F" and Chinese text becomes percent-encoded bytes.
  gchar* encoded = g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE);
  std::string result(encoded);
  g_free(encoded);
  return result;
}

const char* kStyle =
    "<style>body{margin:0;padding:8px;font-size:15px;line-height:1.5;color:#222;"
    "font-family:sans-serif;background:#f4f4f0}a{color:#1d5fa8}h1{font-size:18px}"
    ".nav,.pages{margin:6px 0}.post{background:#fff;border:1px solid #ddd;margin:8px 0;"
    "padding:8px}.author{color:#666;font-size:13px}.content img,.content input{max-width:100%}"
    "table{width:100%;border-collapse:collapse}td{border-bottom:1px solid #ddd;padding:6px 2px}"
    "</style>\n";

// The title is escaped but extra goes in as it is, because threadHtml passes a script element
// through it.
std::string head(std::string_view title, std::string_view extra = {}) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += escape(title);
  html += "</title>\n";
  html += kStyle;
  html += extra;
  html += "</head>\n<body>\n";
  return html;
}

const char* kFoot = "</body>\n</html>\n";

std::string titled(std::string_view title) {
  return std::string(title) + std::string(TestForum::kTitleSuffix);
}

// The forum's click handler of a picture: opens its picture page in a new window.
std::string pictureClick(bool rooted) {
  // The script uses single quotes only, since pictureElement puts it in a double-quoted onclick.
  // The browser gives this.src as an absolute address, so a picture written with a relative src is
  // still sent in full.
  return std::string("window.open('") + (rooted ? "/" : "") +
         "read.php?action=image&url='+encodeURIComponent(location.href)+'&src='+"
         "encodeURIComponent(this.src))";
}

// The markup sits in a single-quoted script string and so uses double quotes inside. It calls
// showface, which threadHtml defines in the head; a page without that function would show no
// avatar.
std::string avatarScript(int faceId) {
  return "<SCRIPT>showface('<BR><span style=\"padding:10px 0;\" id=\"face" +
         std::to_string(faceId) + "\"><img src=\"" + std::string(TestForum::kAvatarPicture) +
         "\" /></span>');</SCRIPT>";
}

// src is the address exactly as the markup writes it, while picture is the plain path it stands
// for. picture is a view, so it must point to text that outlives the struct, as the TestForum
// constants do.
struct PostPicture {
  const char* tag;
  std::string src;
  std::string_view picture;
};

// Both threadHtml and threadPictures read this, which keeps the list of expected pictures equal to
// the served markup. The floors mix full, rooted and relative addresses, and floor 2 has an input
// element as well as an img. Floors without a case have no pictures.
std::vector<PostPicture> postPictures(const std::string& host, int floor) {
  const std::string site = "http://" + host;
  switch (floor) {
    case 1:
      return {{"img", site + std::string(TestForum::kLargePicture), TestForum::kLargePicture},
              {"img", std::string(TestForum::kSmallPicture), TestForum::kSmallPicture}};
    case 2:
      return {{"input", site + kEncodedNamedPicture, TestForum::kNamedPicture},
              {"img", "pics/small.png", TestForum::kSmallPicture}};
    case 3:
      return {{"img", site + std::string(TestForum::kPhotoPicture), TestForum::kPhotoPicture}};
    case 5:
      return {{"img", std::string(TestForum::kLargePicture), TestForum::kLargePicture}};
    default:
      return {};
  }
}

// Indexed by floor - 1: the first four texts are page 1 and the last two are page 2. A new floor
// needs a text here and wider ranges in threadPictures and threadHtml.
constexpr std::array<const char*, 6> kPostTexts = {
    "大家好，这是一个测试帖子。下面是两张图片：",
    "楼主的图不错。我也发一张，点一下按钮可以看大图：",
    "顶一下！再来一张照片：",
    "第二页还有更多回复，欢迎继续讨论。",
    "沙发已被抢，只好坐板凳了。",
    "谢谢分享，收藏了。"};

std::string pictureElement(const PostPicture& picture, bool rooted) {
  std::string onclick = pictureClick(rooted);
  if (std::string_view(picture.tag) == "input")
    return "<input src='" + picture.src + "' type='image' onclick=\"" + onclick + "\">";
  return "<img src='" + picture.src + "' border=0 onclick=\"" + onclick + "\">";
}

}  // namespace

// An unknown board gives an empty name, so callers can build a title or page without checking
// first.
std::string TestForum::boardName(int fid) {
  if (fid < 1 || fid > kBoards) return {};
  return kBoardNames[fid - 1];
}

std::string TestForum::boardPath(int fid, int page) {
  return "/thread0806.php?fid=" + std::to_string(fid) + "&page=" + std::to_string(page);
}

std::string TestForum::boardTitle(int fid, int page) {
  return titled(boardName(fid) + " - 第" + std::to_string(page) + "页");
}

// A thread number is the board times 100 plus its place on the board, so board 2 starts at 201.
// kBoardPages * kThreadsPerPage must stay below 100, or numbers would run into the next board. An
// unknown board or page gives an empty list.
std::vector<int> TestForum::threadsOn(int fid, int page) {
  std::vector<int> tids;
  if (fid < 1 || fid > kBoards || page < 1 || page > kBoardPages) return tids;
  for (int i = 1; i <= kThreadsPerPage; ++i)
    tids.push_back(fid * 100 + (page - 1) * kThreadsPerPage + i);
  return tids;
}

// Reverses the numbering of threadsOn: 203 gives board 2, place 3. 200 has place 0 and so belongs
// to no thread. The result 0 means there is no such thread, and threadHtml and threadPictures stop
// on it.
int TestForum::boardOf(int tid) {
  int fid = tid / 100;
  int number = tid % 100;
  if (fid < 1 || fid > kBoards || number < 1 || number > kBoardPages * kThreadsPerPage) return 0;
  return fid;
}

std::string TestForum::threadTitle(int tid) {
  // The topics repeat, so the number in the title keeps titles distinct. Thread 101 takes topic
  // 101 % 8 = 5. The thread is not checked to exist.
  return std::string(kTopics[tid % kTopics.size()]) + "（" + std::to_string(tid) + "）";
}

std::string TestForum::threadDocumentTitle(int tid) {
  return titled(threadTitle(tid) + " - " + boardName(boardOf(tid)));
}

std::string TestForum::threadPath(int tid, bool html, int page) {
  // The .html address ignores page, in step with threadHtml, which sets page to 1 for these
  // copies.
  if (html)
    return "/htm_data/" + std::to_string(boardOf(tid)) + "/1612/" + std::to_string(tid) + ".html";
  std::string path = "/read.php?tid=" + std::to_string(tid);
  if (page > 1) path += "&page=" + std::to_string(page);
  return path;
}

std::string TestForum::picturePagePath(std::string_view pageUrl, std::string_view pictureUrl) {
  // Each address is encoded whole, so a "?" or "&" inside pageUrl stays part of the url value
  // instead of starting a new field.
  return "/read.php?action=image&url=" + encodeComponent(pageUrl) +
         "&src=" + encodeComponent(pictureUrl);
}

// Lists the pictures in the order they stand on the page: five on page 1 and one on page 2. A page
// other than 2 counts as page 1, and the floor ranges must match those in threadHtml.
std::vector<TestForum::PictureTag> TestForum::threadPictures(int tid, int page) const {
  std::vector<PictureTag> tags;
  if (!boardOf(tid)) return tags;
  const int first = page == 2 ? 5 : 1;
  const int last = page == 2 ? 6 : 4;
  for (int floor = first; floor <= last; ++floor)
    for (const auto& picture : postPictures(host(), floor))
      tags.push_back({picture.tag, picture.src, std::string(picture.picture)});
  return tags;
}

// Gives an empty string when the thread does not exist, which a caller can tell from a page.
std::string TestForum::threadHtml(int tid, bool html, int page, bool avatars) const {
  const int fid = boardOf(tid);
  if (!fid) return {};
  if (html) page = 1;
  // The .html copies sit three folders down, so their links are written from the root.
  const std::string root = html ? "/" : "";
  const std::string self = url(threadPath(tid, html, page));

  // showface has to be defined in the head because the avatar scripts call it while the body is
  // still being parsed, and document.write then inserts the avatar at that spot.
  std::string out =
      head(threadDocumentTitle(tid), "<script>function showface(h){document.write(h)}</script>\n");
  out += "<div class=\"nav\"><a href=\"" + root + "index.php\">论坛首页</a> » <a href=\"" + root +
         "thread0806.php?fid=" + std::to_string(fid) + "\">" + escape(boardName(fid)) +
         "</a></div>\n";
  out += "<h1>" + escape(threadTitle(tid)) + "</h1>\n";

  const int first = page == 2 ? 5 : 1;
  const int last = page == 2 ? 6 : 4;
  for (int floor = first; floor <= last; ++floor) {
    // Floor 1 gets author tid % 6, the same one boardPage lists for the thread. For thread 101
    // that is index 5, and floor 2 wraps round to index 0. The uid in the link is the index plus
    // one.
    const int author = (tid + floor - 1) % static_cast<int>(kAuthors.size());
    out += "<div class=\"post\" id=\"post" + std::to_string(floor) + "\">\n<div class=\"author\">";
    // Floors stay below 10, so the ids do not clash between posts: thread 101, floor 3 gives 1013.
    if (avatars) out += avatarScript(tid * 10 + floor);
    out += " <a href=\"" + root + "profile.php?uid=" + std::to_string(author + 1) + "\">" +
           kAuthors[author] + "</a> " + std::to_string(floor) + "楼 2016-12-0" +
           std::to_string(1 + floor % 9) + " 10:2" + std::to_string(floor) + "</div>\n";
    out += "<div class=\"content\">" + std::string(kPostTexts[floor - 1]);
    for (const auto& picture : postPictures(host(), floor))
      out += "<br>\n" + pictureElement(picture, html);
    if (floor == 3) {
      // The picture's address in plain characters, so the link's src holds them encoded once.
      const std::string named = "http://" + host() + std::string(kNamedPicture);
      std::string link = picturePagePath(self, named);
      // Drops the leading slash, which makes the link relative like the others on a read.php page.
      if (!html) link.erase(0, 1);
      // Escaping turns the "&" between the fields into "&amp;"; the browser turns it back when it
      // reads the attribute.
      out += "<br>\n<a href=\"" + escape(link) + "\" target=\"_blank\">查看原图</a>";
    }
    out += "</div>\n</div>\n";
  }

  out += "<div class=\"pages\">";
  // Both links lead to read.php, even from an .html copy, since only that address carries a page
  // number.
  if (page == 2)
    out += "<a href=\"" + root + "read.php?tid=" + std::to_string(tid) + "\">上一页</a> 第2页";
  else
    out += "第1页 <a href=\"" + root + "read.php?tid=" + std::to_string(tid) +
           "&amp;page=2\">下一页</a>";
  out += "</div>\n<div class=\"nav\"><a href=\"" + root +
         "profile.php?uid=1\">我的资料</a> | <a href=\"" + root +
         "index.php\">返回首页</a></div>\n";
  out += kFoot;
  return out;
}

std::string forumIndexPage(bool signedIn) {
  std::string out = head(titled("论坛首页"));
  out += "<h1>论坛首页</h1>\n";
  out += signedIn ? "<p>欢迎回来！</p>\n" : "<p><a href=\"login.php\">登录</a></p>\n";
  out += "<ul>\n";
  for (int fid = 1; fid <= TestForum::kBoards; ++fid)
    out += "<li><a href=\"thread0806.php?fid=" + std::to_string(fid) + "\">" +
           TestForum::boardName(fid) + "</a></li>\n";
  out += "</ul>\n";
  out += kFoot;
  return out;
}

std::string loginFormPage(bool retry) {
  std::string out = head(titled("登录"));
  out += "<h1>登录</h1>\n";
  if (retry) out += "<p>请输入用户名。</p>\n";
  out +=
      "<form method=\"post\" action=\"login.php\">\n"
      "<p>用户名：<input type=\"text\" name=\"user\" id=\"user\"></p>\n"
      "<p>密码：<input type=\"password\" name=\"pass\" id=\"pass\"></p>\n"
      "<p><input type=\"submit\" id=\"submit\" value=\"登录\"></p>\n</form>\n"
      "<p><a href=\"index.php\">返回首页</a></p>\n";
  out += kFoot;
  return out;
}

std::string signedInPage(std::string_view user) {
  std::string out = head(titled("登录成功"));
  // The name is escaped so that markup in it shows as text.
  out += "<h1>登录成功</h1>\n<p>" + escape(user) +
         "，欢迎回来。</p>\n<p><a href=\"index.php\">进入论坛首页</a></p>\n";
  out += kFoot;
  return out;
}

// The arguments are not checked here. An unknown board or page still gives a whole page, with an
// empty table because threadsOn returns nothing.
std::string boardPage(int fid, int page) {
  std::string out = head(TestForum::boardTitle(fid, page));
  out += "<div class=\"nav\"><a href=\"index.php\">论坛首页</a> » " +
         escape(TestForum::boardName(fid)) + "</div>\n";
  out += "<h1>" + escape(TestForum::boardName(fid)) + "</h1>\n<table>\n";
  for (int tid : TestForum::threadsOn(fid, page)) {
    // threadPath starts with a slash; without it the link is relative, like the read.php link
    // beside it.
    const std::string html = TestForum::threadPath(tid, true).substr(1);
    out += "<tr><td><a href=\"read.php?tid=" + std::to_string(tid) + "\">" +
           escape(TestForum::threadTitle(tid)) + "</a></td><td><a href=\"" + html +
           "\">静态页</a></td><td>" + kAuthors[tid % kAuthors.size()] + "</td></tr>\n";
  }
  out += "</table>\n<div class=\"pages\">";
  auto pageLink = [&](int to, const char* label) {
    return "<a href=\"thread0806.php?fid=" + std::to_string(fid) +
           "&amp;page=" + std::to_string(to) + "\">" + label + "</a>";
  };
  // The first page gets no link back, and the last page gets no link onward.
  if (page > 1) out += pageLink(page - 1, "上一页") + " ";
  out += "第" + std::to_string(page) + "/" + std::to_string(TestForum::kBoardPages) + "页";
  if (page < TestForum::kBoardPages) out += " " + pageLink(page + 1, "下一页");
  out += "</div>\n<div class=\"nav\"><a href=\"profile.php?uid=1\">我的资料</a></div>\n";
  out += kFoot;
  return out;
}

std::string profilePage(std::string_view uid) {
  std::string out = head(titled("用户资料"));
  out += "<h1>用户资料</h1>\n<p>用户编号：" + escape(uid) +
         "</p>\n<p>注册时间：2016-12-01</p>\n<p><a href=\"index.php\">返回首页</a></p>\n";
  out += kFoot;
  return out;
}

std::string picturePage(std::string_view src) {
  std::string out = head(titled("查看图片"));
  if (src.empty())
    out += "<p>没有图片地址。</p>\n";
  else
    out += "<p><img src=\"" + escape(src) + "\" style=\"max-width:100%\"></p>\n";
  out += kFoot;
  return out;
}

// A short page shaped like a thread (</head>, a title with the suffix, one post with a picture).
std::string threadLikePage(std::string_view title, std::string_view text) {
  std::string out = head(titled(title));
  out += "<h1>" + escape(title) + "</h1>\n<div class=\"post\"><div class=\"content\">";
  // text is markup and goes in unescaped, unlike the title; startedAnswer relies on this to place
  // a working script or refresh tag in the post.
  out += text;
  out += "<br>\n<img src='" + std::string(TestForum::kSmallPicture) + "' border=0>";
  out += "</div></div>\n<p><a href=\"index.php\">返回首页</a></p>\n";
  out += kFoot;
  return out;
}

std::string notFoundPage() {
  std::string out = head(titled("页面不存在"));
  out += "<h1>404</h1>\n<p>您要找的页面不存在。</p>\n<p><a href=\"index.php\">返回首页</a></p>\n";
  out += kFoot;
  return out;
}

}  // namespace Pellora::testing
