// The pages' loading bar: a pulsing bar while it is on screen.
#pragma once

#include <gtkmm/progressbar.h>

namespace Pellora {

// Pulses the bar whenever it is mapped; call once, after the layout is loaded.
void pulseWhileShown(Gtk::ProgressBar& bar);

}  // namespace Pellora
