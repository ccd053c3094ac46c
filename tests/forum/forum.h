// A small stand-in for the forum and its address service: a real HTTP server on 127.0.0.1 that runs
// on the caller's GLib main context (the UI tests share it with the app, so nothing here blocks; a
// slow answer pauses the message and resumes it from a timeout).
//
// Every page is UTF-8 HTML in Chinese, phone sized, with "</head>" in lower case and a <title>
// ending in kTitleSuffix; every answer carries "Cache-Control: no-store". Routes:
//
// /app/listapp.php: the address service, any method. Answers what setAddressAnswer chose; by
//   default three addresses, the first of them this forum (defaultAddressAnswer()).
// /index.php (and /): the forum's own board index, linking the boards ("thread0806.php?fid=N")
//   and "login.php"; greets a signed-in user (request carries the login cookie).
// /login.php: GET shows a form posting "user" and "pass" to login.php. POST with a non-empty user
//   sets loginCookieName()=kLoginCookieValue (path=/) and shows a page linking "index.php"; an
//   empty user gets the form again, without a cookie.
// /thread0806.php?fid=N&page=M: board list, N in 1..kBoards, M in 1..kBoardPages (default 1).
//   Each thread as "read.php?tid=T" and "htm_data/N/1612/T.html", previous/next page links, links
//   to "index.php" and "profile.php?uid=1". Another N or M: the 404 page.
// /read.php?tid=T (&page=2), /htm_data/N/1612/T.html: a thread (threadHtml), four posts on page 1
//   and two on page 2, with pictures and picture buttons as the forum writes them (threadPictures),
//   avatar scripts (left out when the request's cookie hiddenface=1), a picture page link, links to
//   the index, the board, the other page and "profile.php?uid=N". The .html form is page 1 and
//   writes its links from the root ("/read.php", "/index.php"). Unknown T: the 404 page.
// /read.php?action=image&url=U&src=S: the forum's picture page, showing the picture S.
// /pics/NAME: the pictures() with their Content-Type, also below any folder's "pics/" (relative
//   addresses in the .html threads). kSlowPicture answers after slowDelayMs(); an unknown name
//   (kMissingPicture) is a 404.
// /profile.php?uid=N: a plain user page.
// /fault/status?code=N: a thread-like page with status N (200..599, else 400).
// /fault/charset: says "text/html; charset=gbk" but the body is UTF-8 Chinese.
// /fault/nocontenttype: no Content-Type header, UTF-8 body.
// /fault/slow?ms=N: a thread-like page after N ms (0..600000).
// /fault/broken: the connection is closed without any response.
// /fault/badutf8: "text/html; charset=utf-8" with invalid UTF-8 bytes in the body.
// /started/...: pages that navigate by themselves, and a redirect (started.h).
// /fault/KIND?of=BODY: transfers that are cut, lie or flood (faults.h).
// Anything else: the 404 page.
#pragma once

#include <sigc++/sigc++.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GMainContext GMainContext;

namespace Pellora::testing {

class TestForum {
 public:
  // One request as it arrived (logged before it is answered, so a slow answer is already logged).
  struct Request {
    std::string method;
    std::string path;         // percent-decoded ("/pics/图片.png")
    std::string query;        // as sent, without "?"; empty when none
    std::string contentType;  // the Content-Type header, empty when none
    std::string body;
    std::string cookie;                          // the Cookie header, empty when none
    std::map<std::string, std::string> cookies;  // that header parsed, name -> value
  };

  // The address service's answer.
  struct Answer {
    int status = 200;
    std::string body;
    int delayMs = 0;
    bool breakConnection = false;  // close the connection (after delayMs) without a response
  };

  struct Picture {
    std::string path;  // decoded request path
    std::string contentType;
    int width;
    int height;
  };

  // A picture element of a thread page, in document order.
  struct PictureTag {
    std::string tag;          // "img" or "input"
    std::string src;          // the src attribute exactly as written
    std::string picturePath;  // the kPictures path it loads
  };

  static constexpr std::string_view kTitleSuffix = " Orvane社區";
  static constexpr int kBoards = 5;
  static constexpr int kBoardPages = 3;
  static constexpr int kThreadsPerPage = 6;
  static constexpr int kDefaultSlowDelayMs = 3000;
  static constexpr std::string_view kLoginCookieValue = "8a1f2e3d";

  static constexpr std::string_view kSmallPicture = "/pics/small.png";      // PNG 200x150
  static constexpr std::string_view kLargePicture = "/pics/large.png";      // PNG 640x480
  static constexpr std::string_view kPhotoPicture = "/pics/photo.jpg";      // JPEG 640x480
  static constexpr std::string_view kNamedPicture = "/pics/图片.png";       // PNG 320x240
  static constexpr std::string_view kAvatarPicture = "/pics/avatar.png";    // PNG 48x48
  static constexpr std::string_view kSlowPicture = "/pics/slow.png";        // PNG 200x150, slow
  static constexpr std::string_view kMissingPicture = "/pics/missing.png";  // 404

  TestForum();
  ~TestForum();
  TestForum(const TestForum&) = delete;
  TestForum& operator=(const TestForum&) = delete;

  // Listens on 127.0.0.1 (0: an ephemeral port) on the thread-default main context; throws
  // std::runtime_error on failure or when already started.
  void start(int port = 0);
  int port() const { return port_; }
  // Listens on [::1] as well, on the same port; false when the machine has no IPv6 loopback.
  bool listenOnIPv6Loopback();
  std::string host() const;                              // "127.0.0.1:PORT"
  std::string url(std::string_view pathAndQuery) const;  // "http://127.0.0.1:PORT" + pathAndQuery

  // The request log. The reference stays valid until the next request or clearRequests().
  const std::vector<Request>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }
  std::vector<Request> requestsTo(std::string_view path) const;  // by decoded path, exact
  // Raised after each request is logged, before it is answered.
  sigc::signal<void(const Request&)> onRequest;

  // Address service.
  void setAddressAnswer(Answer answer) {
    addressAnswer_ = std::move(answer);
    addressFault_.clear();
  }
  // The answer of "/fault/KIND?..." (faults.h) in place of the address answer.
  void setAddressFault(std::string pathAndQuery) { addressFault_ = std::move(pathAndQuery); }
  // "<b>127.0.0.1:PORT|http://127.0.0.1:PORT/index.php</b>（官方）<br>" and two tracked addresses
  // on 127.0.0.2 and 127.0.0.3; status 200, no delay.
  Answer defaultAddressAnswer() const;

  // Sign-in.
  void setLoginCookieName(std::string name) { loginCookieName_ = std::move(name); }
  const std::string& loginCookieName() const { return loginCookieName_; }

  // Pictures.
  void setSlowDelayMs(int ms) { slowDelayMs_ = ms; }
  int slowDelayMs() const { return slowDelayMs_; }
  static const std::vector<Picture>& pictures();
  // The exact bytes served for a picture path (decoded or percent-encoded, or a full address of
  // this forum); empty for an unknown picture.
  std::string pictureBytes(std::string_view path) const;

  // Content, for tests to find their way and to compare with what the app shows.
  static std::string boardName(int fid);                     // e.g. "综合讨论区"
  static std::string boardPath(int fid, int page = 1);       // "/thread0806.php?fid=N&page=M"
  static std::string boardTitle(int fid, int page = 1);      // <title> text
  static std::vector<int> threadsOn(int fid, int page = 1);  // tids listed there
  static int boardOf(int tid);                               // 0 for an unknown tid
  static std::string threadTitle(int tid);                   // the thread's own title
  static std::string threadDocumentTitle(int tid);           // <title> text, suffix included
  // "/read.php?tid=T" (page 2: "&page=2") or "/htm_data/N/1612/T.html" (page 1 only).
  static std::string threadPath(int tid, bool html, int page = 1);
  // The exact body served for that thread page (avatars: no hiddenface cookie).
  std::string threadHtml(int tid, bool html, int page = 1, bool avatars = true) const;
  std::vector<PictureTag> threadPictures(int tid, int page = 1) const;
  // The forum's picture page for a picture address seen on the page at pageUrl:
  // "/read.php?action=image&url=ENC(pageUrl)&src=ENC(pictureUrl)".
  static std::string picturePagePath(std::string_view pageUrl, std::string_view pictureUrl);

 private:
  struct Reply;
  struct Pending;
  void serve(SoupServerMessage* msg);
  Reply route(const Request& request) const;
  void send(SoupServerMessage* msg, Reply reply);
  static void apply(SoupServerMessage* msg, const Reply& reply);
  void finish(Pending* pending);
  void release(Pending* pending);

  SoupServer* server_ = nullptr;
  GMainContext* context_ = nullptr;
  int port_ = 0;
  std::vector<Request> requests_;
  std::optional<Answer> addressAnswer_;
  std::string addressFault_;
  std::string loginCookieName_ = "winduser";
  int slowDelayMs_ = kDefaultSlowDelayMs;
  std::map<std::string, std::string, std::less<>> pictureBytes_;
  std::list<std::unique_ptr<Pending>> pending_;
};

}  // namespace Pellora::testing
