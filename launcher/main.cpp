// launcher: the small dialog started instead of the game. It starts the game,
// the Internet high-score updater or the home page, all named relative to the
// current directory, and keeps no state. Its dialog, banner and icon are
// resources built into the program. It ends with exit code 1, however it ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "launcher/shell_open.h"
#include "tools/cli/options.h"

namespace {

constexpr int kExitCode = 1;
constexpr char kUsage[] =
    "usage: launcher [--help] [--version]\n"
    "Shows the Quorix launcher: start the game, update the Internet high scores or open the\n"
    "home page. The game folder is the current directory.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
constexpr const char* kResourceRoot = "/org/quorix/launcher/";

std::string resourcePath(const char* name) { return std::string(kResourceRoot) + name; }

bool haveResource(const std::string& path) {
  return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

GdkPixbuf* loadPicture(const char* name) {
  std::string path = resourcePath(name);
  if (!haveResource(path)) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), &error);
  if (!pixbuf) {
    std::fprintf(stderr, "launcher: %s: %s\n", name, error->message);
    g_error_free(error);
  }
  return pixbuf;
}

void showBanner(GtkBuilder* builder) {
  if (GdkPixbuf* banner = loadPicture("banner.bmp")) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(gtk_builder_get_object(builder, "banner103")), banner);
    g_object_unref(banner);
  }
}

void setProgramIcon(GtkWindow* window) {
  GList* icons = nullptr;
  for (const char* name :
       {"launcher-icon-16.png", "launcher-icon-32.png", "launcher-icon-48.png", "launcher-icon-256.png"})
    if (GdkPixbuf* icon = loadPicture(name)) icons = g_list_append(icons, icon);
  if (icons) {
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
  }
}

void applyStyle() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_resource(css, resourcePath("launcher.css").c_str());
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// 1006: start the game, then close; the launcher closes even when it is missing.
void launchGame(GtkButton*, gpointer window) {
  launcher::openTarget("game");
  gtk_widget_hide(GTK_WIDGET(window));
  gtk_main_quit();
}

// Tells the player what could not be done and why, on stderr and in a small window of its own.
void tell(gpointer window, const char* title, const char* what, const std::string& why) {
  std::fprintf(stderr, "launcher: %s: %s\n", what, why.c_str());
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_CLOSE, "%s", what);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", why.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title);
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(box);
}

// 1003 and 1004: start their target and stay open.
void runHighScoreUpdater(GtkButton*, gpointer window) {
  std::string why;
  if (!launcher::openTarget("inet", &why))
    tell(window, "Internet high scores", "The updater could not be started.", why);
}
// No browser took the address: the player is told, in a small window of its own.
void homePageFailed(const std::string& url, void* window) {
  std::fprintf(stderr, "launcher: the address %s could not be opened\n", url.c_str());
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_CLOSE, "The address could not be opened.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s\n\nNo web browser could be started for it.",
                                           url.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Home page");
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(box);
}

void openHomePage(GtkButton*, gpointer window) {
  std::string why;
  if (!launcher::openInternetShortcut("MyHomePage.url", homePageFailed, window, &why))
    tell(window, "Home page", "The home page could not be opened.", why);
}

// 1001.
void closeLauncher(GtkButton*, gpointer) { gtk_main_quit(); }

// Any other request to close the window ends the dialog too.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
  gtk_main_quit();
  return TRUE;
}

// Escape (cancel) does nothing; it is taken here so that no default handling of
// a dialog can close the window. Return needs nothing: the window activates its
// default button (Launch Quorix), and the focused Close button does not take
// the default action for itself (receives-default is off in the dialog).
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer) { return event->keyval == GDK_KEY_Escape; }

void connectButton(GtkBuilder* builder, const char* id, GCallback action, gpointer data) {
  g_signal_connect(gtk_builder_get_object(builder, id), "clicked", action, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answer = cli::answerCommandLine(argc, argv, "launcher", kUsage); answer >= 0) return answer;
  g_set_prgname("quorix-launcher");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "launcher: cannot open the display\n");
    return kExitCode;
  }
  applyStyle();
  GtkBuilder* builder = gtk_builder_new_from_resource(resourcePath("launcher.ui").c_str());
  GtkWindow* window = GTK_WINDOW(gtk_builder_get_object(builder, "dialog102"));
  showBanner(builder);
  setProgramIcon(window);

  connectButton(builder, "control1006", G_CALLBACK(launchGame), window);
  connectButton(builder, "control1003", G_CALLBACK(runHighScoreUpdater), window);
  connectButton(builder, "control1004", G_CALLBACK(openHomePage), window);
  connectButton(builder, "control1001", G_CALLBACK(closeLauncher), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), nullptr);

  // The focus starts on the first (and only) tab stop.
  gtk_widget_grab_focus(GTK_WIDGET(gtk_builder_get_object(builder, "control1001")));
  gtk_widget_show(GTK_WIDGET(window));
  gtk_main();
  g_object_unref(builder);
  return kExitCode;
}
