/*
 * Runs a 120 ms timer that pulses the bar, started on map and stopped on unmap, so a hidden bar
 * costs no wake-ups.
 */
#include "reader/loading_bar.h"

#include <glibmm/main.h>

#include <memory>

namespace Pellora {

void pulseWhileShown(Gtk::ProgressBar& bar) {
  auto pulse = std::make_shared<sigc::connection>();
  auto tick = sigc::track_obj(
      [&bar] {
        bar.pulse();
        return true;
      },
      bar);
  bar.set_pulse_step(0.15);
  bar.signal_map().connect(sigc::track_obj(
      [pulse, tick] {
        // Drops any earlier timer, so two never pulse the bar at once.
        pulse->disconnect();
        *pulse = Glib::signal_timeout().connect(tick, 120);
      },
      bar));
  bar.signal_unmap().connect(sigc::track_obj([pulse] { pulse->disconnect(); }, bar));
}

}  // namespace Pellora
