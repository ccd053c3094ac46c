// What assistive technology meets on the accessibility bus, as a screen reader asks for it.
//   atspi_probe dialogs      every dialog or alert window of every application, with what it holds,
//                            one line per object: depth, role, name, description, text (tabs
//                            between, line feeds as \n)
//   atspi_probe key KEYSYM   presses and releases the key (a keysym number), as a screen reader's
//                            keyboard command does
// Exits 0 when it could ask; 1 when the bus or the desktop could not be reached.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Tabs and line feeds would split the line.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ' ';
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

void describe(AtspiAccessible* object, int depth) {
  const std::string role = take(atspi_accessible_get_role_name(object, nullptr));
  const std::string name = take(atspi_accessible_get_name(object, nullptr));
  const std::string description = take(atspi_accessible_get_description(object, nullptr));
  std::string text;
  if (AtspiText* t = atspi_accessible_get_text_iface(object)) {
    text = take(atspi_text_get_text(t, 0, atspi_text_get_character_count(t, nullptr), nullptr));
    g_object_unref(t);
  }
  std::printf("%d\t%s\t%s\t%s\t%s\n", depth, role.c_str(), oneLine(name).c_str(),
              oneLine(description).c_str(), oneLine(text).c_str());
  const int children = atspi_accessible_get_child_count(object, nullptr);
  for (int i = 0; i < children; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
      describe(child, depth + 1);
      g_object_unref(child);
    }
  }
}

bool isDialog(AtspiAccessible* object) {
  const AtspiRole role = atspi_accessible_get_role(object, nullptr);
  return role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

int dialogs() {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return 1;
  GError* error = nullptr;
  const int apps = atspi_accessible_get_child_count(desktop, &error);
  if (error) {
    std::fprintf(stderr, "desktop: %s\n", error->message);
    return 1;
  }
  for (int a = 0; a < apps; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (!app) continue;
    const int windows = atspi_accessible_get_child_count(app, nullptr);
    for (int w = 0; w < windows; ++w) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
      if (!window) continue;
      if (isDialog(window)) describe(window, 0);
      g_object_unref(window);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return 0;
}

int key(const char* keysym) {
  GError* error = nullptr;
  atspi_generate_keyboard_event(std::strtol(keysym, nullptr, 0), nullptr, ATSPI_KEY_SYM, &error);
  if (error) {
    std::fprintf(stderr, "key: %s\n", error->message);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (atspi_init() < 0) return 1;
  int status = 2;
  if (argc == 2 && std::strcmp(argv[1], "dialogs") == 0) status = dialogs();
  if (argc == 3 && std::strcmp(argv[1], "key") == 0) status = key(argv[2]);
  if (status == 2) std::fprintf(stderr, "usage: %s dialogs | key KEYSYM\n", argv[0]);
  std::fflush(stdout);
  return status;
}
