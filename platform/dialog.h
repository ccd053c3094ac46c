// Modal message dialogs whose chosen command is awaited.
#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.h"

namespace Pellora::platform {

struct UICommand {
  std::string label;
  std::optional<int> id;
};

class MessageDialog {
 public:
  explicit MessageDialog(std::string content);
  ~MessageDialog();
  MessageDialog(const MessageDialog&) = delete;
  MessageDialog& operator=(const MessageDialog&) = delete;

  // One button each, in this order; with none, a single "关闭" command without an id.
  std::vector<UICommand> commands;

  // Shows the dialog, modal over the application's active window, and completes with the
  // command chosen, or with none when the dialog was dismissed (Escape, closing the window).
  Task<std::optional<UICommand>> ShowAsync();

  const std::string& content() const;

  // For tests: the dialogs shown now, oldest first; answering one as the user would.
  static std::vector<MessageDialog*> openDialogs();
  static sigc::signal<void(MessageDialog&)>& onShown();
  void choose(const std::string& label);  // a click on the button with that label
  void dismiss();                         // as Escape

 private:
  struct State;
  static void finish(const std::shared_ptr<State>& state, std::optional<UICommand> result);
  std::shared_ptr<State> state_;
};

}  // namespace Pellora::platform
