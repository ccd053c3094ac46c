#include "platform/webview.h"

#include <webkit/webkit.h>

#include <deque>

#include "platform/idle.h"
#include "platform/launcher.h"
#include "platform/network.h"
#include "platform/owned.h"
#include "platform/pure/text.h"
#include "platform/pure/uri_text.h"
#include "platform/storage.h"

namespace Pellora::platform {
namespace {

// Page handlers run inside WebKit's C callbacks, which an exception must not cross: an error
// goes to the application's unhandled-exception handler as from any other event.
template <class F>
void guarded(F&& handler) {
  try {
    handler();
  } catch (...) {
    reportUnhandledException(std::current_exception());
  }
}

constexpr const char* kWorld = "pellora";
constexpr const char* kChannel = "pellora";
constexpr const char* kBlank = "about:blank";

// Runs in the top frame of every document, in a script world of its own so that pages cannot
// post on its channel. WebKit's navigation decision does not tell which frame navigates, so the
// script reports the top frame's link clicks, form submissions and the navigations its documents
// start (scripts, refresh tags, timers: the navigation API's "navigate" event) just before WebKit
// asks; the report and the decision travel on the same connection, in that order. History
// traversals are not reported: their event comes after the decision.
constexpr const char* kTopFrameScript = R"JS((() => {
  const post = (message) => window.webkit.messageHandlers.pellora.postMessage(message);
  document.addEventListener('DOMContentLoaded', () => post({kind: 'dom'}));
  if (window.navigation) {
    navigation.addEventListener('navigate', (event) => {
      if (event.destination.sameDocument || event.downloadRequest !== null ||
          event.navigationType === 'traverse') return;
      post({kind: 'navigate', uri: event.destination.url});
    });
  }
  // A page restored from the back-forward cache loads no DOM again, but it has been shown.
  window.addEventListener('pageshow', (e) => { if (e.persisted) post({kind: 'dom'}); });
  const baseTarget = () => {
    const base = document.querySelector('base[target]');
    return base ? base.getAttribute('target') : '';
  };
  const staysInTop = (target) => ['', '_self', '_top', '_parent'].includes((target || '').toLowerCase());
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    const link = event.composedPath().find((node) => node.nodeType === 1 &&
        (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href') &&
        typeof node.href === 'string');
    if (!link || link.hasAttribute('download')) return;
    const target = link.hasAttribute('target') ? link.getAttribute('target') : baseTarget();
    if (!staysInTop(target)) return;
    const url = new URL(link.href);
    if (url.protocol === 'javascript:') return;
    const here = new URL(location.href);
    if (url.hash && url.href.split('#')[0] === here.href.split('#')[0]) return;  // a jump inside the document
    post({kind: 'link', uri: link.href});
  });
  window.addEventListener('submit', (event) => {
    if (event.defaultPrevented) return;
    const form = event.target;
    const submitter = event.submitter;
    if ((submitter && submitter.getAttribute('formmethod') || form.getAttribute('method') || '').toLowerCase() === 'dialog') return;
    const target = submitter && submitter.hasAttribute('formtarget') ? submitter.getAttribute('formtarget')
        : form.hasAttribute('target') ? form.getAttribute('target') : baseTarget();
    if (!staysInTop(target)) return;
    post({kind: 'form'});
  });
})();)JS";

std::string textOf(const char* text) {
  return text ? text : "";
}

std::string withoutFragment(const std::string& uri) {
  return uri.substr(0, uri.find('#'));
}

// Whether the two addresses name one document: they may differ in their fragment alone.
bool sameDocument(const std::string& a, const std::string& b) {
  return withoutFragment(a) == withoutFragment(b);
}

// The address as WebKit writes it, near enough to tell an own load's decision from another's.
std::string canonical(const std::string& uri) {
  const std::string escaped = withoutFragment(absoluteUriText(uri));
  Owned<GUri> parsed =
      own(g_uri_parse(escaped.c_str(),
                      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE |
                                             G_URI_FLAGS_PARSE_RELAXED),
                      nullptr));
  if (!parsed) return escaped;
  Owned<char> text = own(g_uri_to_string(parsed.get()));
  // Letter case aside: scheme and host may come back in either.
  return own(g_ascii_strdown(text.get(), -1)).get();
}

void serveAppxWeb(WebKitURISchemeRequest* request, gpointer) {
  std::string uri = textOf(webkit_uri_scheme_request_get_uri(request));
  uri = uri.substr(0, uri.find_first_of("?#"));
  const std::string path = packagedResourcePath(uri);
  Owned<GError> error;
  Owned<GBytes> bytes;
  if (!path.empty())
    bytes = own(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, out(error)));
  if (!bytes) {
    if (!error)
      error =
          own(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No packaged file %s", uri.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes.get(), &size);
  Owned<char> type =
      own(g_content_type_guess(path.c_str(), static_cast<const guchar*>(data), size, nullptr));
  Owned<char> mime = own(g_content_type_get_mime_type(type.get()));
  Owned<GInputStream> stream = own(g_memory_input_stream_new_from_bytes(bytes.get()));
  Owned<WebKitURISchemeResponse> response =
      own(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  std::string mimeType = mime ? mime.get() : "application/octet-stream";
  if (mimeType.rfind("text/", 0) == 0)
    mimeType += "; charset=utf-8";  // the packaged texts are UTF-8
  webkit_uri_scheme_response_set_content_type(response.get(), mimeType.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void registerSchemeOnce() {
  static const bool registered = [] {
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "ms-appx-web",
                                           serveAppxWeb, nullptr, nullptr);
    return true;
  }();
  (void)registered;
}

// Every page's view is related to this one, so that all of them share its web process and the
// one network session: a new page then loads in a running process instead of starting one. It
// is made with the first page's view and loads at once, so that the process starts while that
// page is still preparing its first load; it is never shown and lives as long as the program.
WebKitWebView* rootView() {
  static WebKitWebView* root = [] {
    auto* made = WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", networkSession(), nullptr)));
    webkit_web_view_load_uri(made, kBlank);
    return made;
  }();
  return root;
}

constexpr const char* kLoadFailedText = "页面载入失败，请刷新重试";

Task<std::string> evaluate(WebKitWebView* view, std::string script) {
  // Holds the view: the script may end after its WebView is gone.
  const Owned<WebKitWebView> hold = retain(view);
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, cb,
                                        data);
  });
  Owned<GError> error;
  Owned<JSCValue> value =
      own(webkit_web_view_evaluate_javascript_finish(view, result.get(), out(error)));
  if (!value) throw GErrorException(std::move(error));
  co_return textOf(own(jsc_value_to_string(value.get())).get());
}

// WebKitGTK 2.50 has the navigation API's "navigate" event, but off by default; the top-frame
// script needs it to tell the main frame's script and refresh navigations before they are sent.
// Without it those are still decided, at their response.
void enableNavigationEvents(WebKitSettings* settings) {
  Owned<WebKitFeatureList> features = own(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
}

}  // namespace

struct WebView::Impl : std::enable_shared_from_this<Impl> {
  enum class Kind { Address, Text, History, Reload };
  struct OwnLoad {
    Kind kind;
    std::string uri;  // canonical, for Address
  };

  WebView* owner;  // null once the WebView is gone
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::deque<OwnLoad> ownLoads;           // started by the layer, not yet decided, oldest first
  std::deque<std::string> reportedLinks;  // link clicks the top frame reported
  int reportedForms = 0;
  std::deque<std::string> reportedNavigations;  // navigations the top frame's document started
  // Navigations let through to their response, with whether a gesture started them.
  std::deque<std::pair<std::string, bool>> undecided;
  std::optional<std::string> raisedUri;  // the main-frame navigation raised and not yet committed
  bool raisedByContent = false;          // that navigation was started by the content itself
  bool provisional = false;              // a main-frame load has started and not committed
  bool cancelledByPage = false;          // the page cancelled the load that has started
  bool skipFinished = false;             // a failure was raised; WebKit's FINISHED follows
  std::string source;
  std::string title;
  GtkWidget* failedNotice = nullptr;  // shown in place of the view once its web process ended
  bool processEnded = false;          // until the next load starts a new one
  // What a refresh loads again once the process ended: the address last asked for or committed,
  // else the text last shown.
  std::optional<std::string> shownAddress;
  std::string shownText;

  explicit Impl(WebView* o) : owner(o) {}

  // The view's web process ended: what it showed is gone, and WebKit would show nothing.
  void processTerminated() {
    const bool underWay = provisional || !ownLoads.empty();
    processEnded = true;
    ownLoads.clear();
    reportedLinks.clear();
    reportedForms = 0;
    raisedUri.reset();
    provisional = false;
    cancelledByPage = false;
    skipFinished = false;
    gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
    gtk_widget_set_visible(failedNotice, TRUE);
    if (underWay && owner) guarded([&] { owner->NavigationCompleted.emit(false); });
  }

  // A load after the process ended starts a new one, and the view shows again.
  void processRestarting() {
    if (!processEnded) return;
    processEnded = false;
    gtk_widget_set_visible(failedNotice, FALSE);
    gtk_widget_set_visible(GTK_WIDGET(view), TRUE);
  }

  // Own loads keep their order with cookie writes: a load asked for after a write sends it.
  // `begin` answers whether WebKit has a load to start (no history to go back to: none).
  void start(OwnLoad load, std::function<bool(WebKitWebView*)> begin) {
    std::weak_ptr<Impl> weak = weak_from_this();
    detail::afterCookieWrites([weak, load = std::move(load), begin = std::move(begin)] {
      auto self = weak.lock();
      if (!self || !self->owner) return;
      self->ownLoads.push_back(load);
      if (!begin(self->view)) {
        self->ownLoads.pop_back();
        return;
      }
      self->processRestarting();
    });
  }

  bool takeOwnLoad(WebKitNavigationType type, const std::string& uri, bool& fromText) {
    for (size_t i = 0; i < ownLoads.size(); ++i) {
      const OwnLoad& load = ownLoads[i];
      bool match = false;
      switch (load.kind) {
        case Kind::Address:
          match = type == WEBKIT_NAVIGATION_TYPE_OTHER && load.uri == canonical(uri);
          break;
        case Kind::Text:
          match = type == WEBKIT_NAVIGATION_TYPE_OTHER && uri == kBlank;
          break;
        case Kind::History:
          match = type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
          break;
        case Kind::Reload:
          match = type == WEBKIT_NAVIGATION_TYPE_RELOAD;
          break;
      }
      if (match) {
        fromText = load.kind == Kind::Text || uri == kBlank;
        // Loads asked for earlier were replaced before WebKit asked about them.
        ownLoads.erase(ownLoads.begin(), ownLoads.begin() + static_cast<long>(i) + 1);
        return true;
      }
    }
    return false;
  }

  static bool takeReported(std::deque<std::string>& reports, const std::string& uri) {
    for (size_t i = 0; i < reports.size(); ++i) {
      if (sameDocument(reports[i], uri)) {
        reports.erase(reports.begin(), reports.begin() + static_cast<long>(i) + 1);
        return true;
      }
    }
    return false;
  }

  // False when the page cancelled.
  bool raiseStarting(const std::string& uri, bool fromText, bool byContent) {
    if (!owner) return true;
    NavigationStartingEventArgs args;
    if (!fromText) args.uri = absoluteUriText(uri);
    args.byContent = byContent;
    guarded([&] { owner->NavigationStarting.emit(args); });
    return !args.cancel;
  }

  gboolean decideNavigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const std::string uri =
        textOf(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    const bool redirect = webkit_navigation_action_is_redirect(action);
    const bool gesture = webkit_navigation_action_is_user_gesture(action);
    bool fromText = false;
    bool mainFrame = false;
    bool byContent = !gesture;
    if (redirect) {
      // Each hop of a raised navigation is decided again, as its first request was.
      mainFrame = provisional && raisedUri;
      byContent = raisedByContent;
    } else if (takeOwnLoad(type, uri, fromText)) {
      mainFrame = true;
      byContent = false;
    } else {
      if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        mainFrame = takeReported(reportedLinks, uri);
      } else if ((type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                  type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) &&
                 reportedForms > 0) {
        mainFrame = true;
        --reportedForms;
      }
      // A tapped link or a sent form is reported as a navigation as well.
      if (takeReported(reportedNavigations, uri)) mainFrame = true;
    }
    auto policy = WEBKIT_POLICY_DECISION(decision);
    if (redirect && !mainFrame) return FALSE;
    if (!mainFrame) {
      askTopFrame(policy, uri, gesture);
      return TRUE;
    }
    decideMainFrame(policy, uri, fromText, byContent, redirect);
    return TRUE;
  }

  void decideMainFrame(WebKitPolicyDecision* policy, const std::string& uri, bool fromText,
                       bool byContent, bool redirect) {
    if (!raiseStarting(uri, fromText, byContent)) {
      if (redirect) cancelledByPage = true;
      webkit_policy_decision_ignore(policy);
      return;
    }
    raisedUri = uri;
    raisedByContent = byContent;
    webkit_policy_decision_use(policy);
  }

  // A navigation nobody reported (a document without an origin of its own, such as content shown
  // from text, has no navigation events; another site's frame may navigate the top frame): while
  // the top document holds no frames, no other frame can be navigating. WebKit waits for the
  // decision; the top frame is asked in the meantime. Anything else is decided at its response,
  // where WebKit tells the main frame's.
  struct Held {
    std::weak_ptr<Impl> impl;
    Owned<WebKitPolicyDecision> decision;
    std::string uri;
    bool gesture;
  };

  void askTopFrame(WebKitPolicyDecision* policy, const std::string& uri, bool gesture) {
    auto* held = new Held{weak_from_this(), retain(policy), uri, gesture};
    webkit_web_view_evaluate_javascript(
        view, "window.length", -1, kWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Held> held(static_cast<Held*>(data));
          Owned<JSCValue> value = own(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
          const bool noFrames =
              value && jsc_value_is_number(value.get()) && jsc_value_to_int32(value.get()) == 0;
          auto self = held->impl.lock();
          if (!self || !self->owner) {
            webkit_policy_decision_ignore(held->decision.get());  // the page has gone
          } else if (noFrames) {
            self->decideMainFrame(held->decision.get(), held->uri, held->uri == kBlank,
                                  !held->gesture, false);
          } else {
            self->undecided.emplace_back(held->uri, held->gesture);
            if (self->undecided.size() > 64) self->undecided.pop_front();
            webkit_policy_decision_use(held->decision.get());
          }
        },
        held);
  }

  // Whether a navigation seen only at its response came without a gesture; one not seen at all
  // (the later hop of a redirect) counts as the content's.
  bool undecidedByContent(const std::string& uri) {
    for (auto it = undecided.rbegin(); it != undecided.rend(); ++it)
      if (sameDocument(it->first, uri)) return !it->second;
    return true;
  }

  gboolean decideResponse(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
    const std::string uri =
        textOf(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision)));
    if (raisedUri && sameDocument(*raisedUri, uri)) return FALSE;
    const bool byContent = undecidedByContent(uri);
    if (!raiseStarting(uri, uri == kBlank, byContent)) {
      cancelledByPage = true;
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
      return TRUE;
    }
    raisedUri = uri;
    raisedByContent = byContent;
    return FALSE;
  }

  void loadChanged(WebKitLoadEvent event) {
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        provisional = true;
        cancelledByPage = false;
        skipFinished = false;
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_COMMITTED: {
        provisional = false;
        raisedUri.reset();
        reportedLinks.clear();
        reportedForms = 0;
        reportedNavigations.clear();
        undecided.clear();
        const std::string uri = textOf(webkit_web_view_get_uri(view));
        source = uri == kBlank ? std::string() : absoluteUriText(uri);
        if (!source.empty()) shownAddress = source;
        break;
      }
      case WEBKIT_LOAD_FINISHED:
        provisional = false;
        if (std::exchange(skipFinished, false)) break;
        if (owner) guarded([&] { owner->NavigationCompleted.emit(true); });
        break;
    }
  }

  gboolean loadFailed(const char* failingUri) {
    provisional = false;
    skipFinished = true;
    if (raisedUri && sameDocument(*raisedUri, textOf(failingUri))) raisedUri.reset();
    if (std::exchange(cancelledByPage, false)) return TRUE;
    if (owner) guarded([&] { owner->NavigationCompleted.emit(false); });
    return TRUE;  // no error page of WebKit's own
  }

  void message(JSCValue* value) {
    if (!jsc_value_is_object(value)) return;
    auto property = [value](const char* name) {
      Owned<JSCValue> field = own(jsc_value_object_get_property(value, name));
      if (!jsc_value_is_string(field.get())) return std::string();
      return textOf(own(jsc_value_to_string(field.get())).get());
    };
    const std::string kind = property("kind");
    if (kind == "dom") {
      if (owner) guarded([&] { owner->DOMContentLoaded.emit(); });
    } else if (kind == "link") {
      reportedLinks.push_back(property("uri"));
    } else if (kind == "form") {
      ++reportedForms;
    } else if (kind == "navigate") {
      reportedNavigations.push_back(property("uri"));
    }
  }

  void create(WebKitNavigationAction* action) {
    NewWindowRequestedEventArgs args;
    args.uri = absoluteUriText(
        textOf(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
    if (owner) guarded([&] { owner->NewWindowRequested.emit(args); });
    if (!args.handled) Launcher::launchAndForget(args.uri);
  }
};

namespace {
using Impl = WebView::Impl;

// Each callback holds the state while it runs: a page handler may destroy its WebView.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  auto self = static_cast<Impl*>(data)->shared_from_this();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return self->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    default:
      return FALSE;  // new windows go on to "create"
  }
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static_cast<Impl*>(data)->shared_from_this()->loadChanged(event);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError*, gpointer data) {
  return static_cast<Impl*>(data)->shared_from_this()->loadFailed(failingUri);
}

void onTitle(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  self->title = textOf(webkit_web_view_get_title(self->view));
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  static_cast<Impl*>(data)->shared_from_this()->create(action);
  return nullptr;
}

void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Impl*>(data)->shared_from_this()->processTerminated();
}

void onMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  static_cast<Impl*>(data)->shared_from_this()->message(value);
}
}  // namespace

WebView::WebView(Gtk::Box& placeholder) : impl_(std::make_shared<Impl>(this)) {
  registerSchemeOnce();
  Impl* impl = impl_.get();
  impl->content = webkit_user_content_manager_new();
  g_signal_connect(impl->content, "script-message-received::pellora", G_CALLBACK(onMessage), impl);
  webkit_user_content_manager_register_script_message_handler(impl->content, kChannel, kWorld);
  Owned<WebKitUserScript> script = own(webkit_user_script_new_for_world(
      kTopFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(impl->content, script.get());

  // The defaults: JavaScript on, windows only on a user gesture, no file access from files.
  Owned<WebKitSettings> settings = own(webkit_settings_new());
  enableNavigationEvents(settings.get());
  // The related view gives the network session too.
  impl->view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", rootView(), "user-content-manager",
                   impl->content, "settings", settings.get(), nullptr)));
  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(onDecidePolicy), impl);
  g_signal_connect(impl->view, "load-changed", G_CALLBACK(onLoadChanged), impl);
  g_signal_connect(impl->view, "load-failed", G_CALLBACK(onLoadFailed), impl);
  g_signal_connect(impl->view, "notify::title", G_CALLBACK(onTitle), impl);
  g_signal_connect(impl->view, "create", G_CALLBACK(onCreate), impl);
  g_signal_connect(impl->view, "web-process-terminated", G_CALLBACK(onProcessTerminated), impl);

  GtkWidget* view = GTK_WIDGET(impl->view);
  gtk_widget_set_name(view, "web");
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_box_append(placeholder.gobj(), view);

  impl->failedNotice = gtk_label_new(kLoadFailedText);
  gtk_widget_set_name(impl->failedNotice, "webLoadFailed");
  gtk_label_set_wrap(GTK_LABEL(impl->failedNotice), TRUE);
  gtk_widget_set_hexpand(impl->failedNotice, TRUE);
  gtk_widget_set_vexpand(impl->failedNotice, TRUE);
  gtk_widget_set_visible(impl->failedNotice, FALSE);
  gtk_box_append(placeholder.gobj(), impl->failedNotice);
}

WebView::~WebView() {
  Impl* impl = impl_.get();
  impl->owner = nullptr;
  g_signal_handlers_disconnect_by_data(impl->view, impl);
  g_signal_handlers_disconnect_by_data(impl->content, impl);
  webkit_user_content_manager_unregister_script_message_handler(impl->content, kChannel, kWorld);
  // WebKit may be inside one of the view's signals right now; let it return first.
  struct Objects {
    Owned<WebKitWebView> view;
    Owned<WebKitUserContentManager> content;
  };
  keepUntilIdle(Objects{own(impl->view), own(impl->content)});
}

void WebView::navigate(const std::string& uri) {
  impl_->shownAddress = uri;
  impl_->start({Impl::Kind::Address, canonical(uri)}, [uri](WebKitWebView* view) {
    webkit_web_view_load_uri(view, uri.c_str());
    return true;
  });
}

void WebView::navigateToString(const std::string& html) {
  impl_->shownAddress.reset();
  // load_html takes a C string: a NUL would cut the document there.
  impl_->shownText = withoutNul(html);
  impl_->start({Impl::Kind::Text, {}}, [html = impl_->shownText](WebKitWebView* view) {
    webkit_web_view_load_html(view, html.c_str(), nullptr);
    return true;
  });
}

bool WebView::canGoBack() const {
  return webkit_web_view_can_go_back(impl_->view);
}
bool WebView::canGoForward() const {
  return webkit_web_view_can_go_forward(impl_->view);
}

void WebView::goBack() {
  impl_->start({Impl::Kind::History, {}}, [](WebKitWebView* view) {
    if (!webkit_web_view_can_go_back(view)) return false;
    webkit_web_view_go_back(view);
    return true;
  });
}

void WebView::goForward() {
  impl_->start({Impl::Kind::History, {}}, [](WebKitWebView* view) {
    if (!webkit_web_view_can_go_forward(view)) return false;
    webkit_web_view_go_forward(view);
    return true;
  });
}

void WebView::refresh() {
  // A reload in a new process would show nothing for text: the view loads again what it showed
  // or was about to show.
  if (impl_->processEnded) {
    if (impl_->shownAddress)
      navigate(*impl_->shownAddress);
    else
      navigateToString(impl_->shownText);
    return;
  }
  impl_->start({Impl::Kind::Reload, {}}, [](WebKitWebView* view) {
    if (!webkit_web_view_get_uri(view)) return false;
    webkit_web_view_reload(view);
    return true;
  });
}

const std::string& WebView::source() const {
  return impl_->source;
}
const std::string& WebView::documentTitle() const {
  return impl_->title;
}

Task<std::string> WebView::runScript(std::string script) {
  return evaluate(impl_->view, std::move(script));
}

GtkWidget* WebView::widget() const {
  return GTK_WIDGET(impl_->view);
}

}  // namespace Pellora::platform
