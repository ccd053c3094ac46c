// The plain thread page: the web view loads the thread itself.
#pragma once

#include "platform/task.h"
#include "reader/ThreadPageBase.h"

namespace Pellora {

class openThread : public ThreadPageBase {
 public:
  openThread();

 private:
  void InitializeComponent();
  void Connect();
  void openThreadAddress() override;
  void webStart(platform::NavigationStartingEventArgs& args) override;
  void refreshCommand() override;
  void addFavCommand() override;
  platform::FireAndForget addFav();

  bool _contentLoaded = false;
};

}  // namespace Pellora
