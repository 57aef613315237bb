// inet: the Internet high-score updater the launcher starts. It brings
// data/global.dat of the game folder (its current directory) up to date from the
// score server named in inet.ini, and shows what it is doing and how it ended in
// a small window. The download runs on a worker thread so the window stays alive;
// every widget is touched only on the main thread. Without a display it does the
// same work and only prints. Each step is also printed, for logs. Exit code: 0 when the table was updated, 1 if not.
#include <curl/curl.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "inet/update.h"
#include "tools/cli/options.h"

namespace {

constexpr char kUsage[] =
    "usage: inet [--help] [--version]\n"
    "Brings data/global.dat of the game folder (the current directory) up to date from the\n"
    "score server named in inet.ini, in a small window, or printing only without a display.\n"
    "Exit status: 0 when the table was updated, 1 if not.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

struct Ui {
  GtkWidget* window = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* button = nullptr;
  guint pulseTimer = 0;
  bool done = false;
  bool quitWhenDone = false;
  int exitCode = 1;
  std::atomic<bool> cancel{false};
};

struct StatusUpdate {
  Ui* ui;
  std::string text;
  bool final;
  bool updated;
};

gboolean showStatus(gpointer data) {
  auto* u = static_cast<StatusUpdate*>(data);
  Ui* ui = u->ui;
  gtk_label_set_text(GTK_LABEL(ui->status), u->text.c_str());
  std::printf("inet: %s\n", u->text.c_str());
  std::fflush(stdout);
  if (u->final) {
    ui->done = true;
    ui->exitCode = u->updated ? 0 : 1;
    if (ui->pulseTimer) g_source_remove(ui->pulseTimer);
    ui->pulseTimer = 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(ui->progress), u->updated ? 1.0 : 0.0);
    gtk_button_set_label(GTK_BUTTON(ui->button), "Close");
    if (ui->quitWhenDone) gtk_main_quit();
  }
  delete u;
  return G_SOURCE_REMOVE;
}

void post(Ui* ui, std::string text, bool final = false, bool updated = false) {
  g_idle_add(showStatus, new StatusUpdate{ui, std::move(text), final, updated});
}

gboolean pulse(gpointer progress) {
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress));
  return G_SOURCE_CONTINUE;
}

// Cancel while working, Close when done.
void onButton(GtkButton*, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  if (ui->done) {
    gtk_main_quit();
  } else {
    ui->cancel = true;
    gtk_label_set_text(GTK_LABEL(ui->status), "Cancelling...");
  }
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  if (ui->done) {
    gtk_main_quit();
  } else {
    ui->cancel = true;
    ui->quitWhenDone = true;
    gtk_widget_hide(ui->window);
  }
  return TRUE;
}

void buildWindow(Ui& ui) {
  ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ui.window), "Quorix Internet High Scores");
  gtk_window_set_icon_name(GTK_WINDOW(ui.window), "quorix");
  gtk_window_set_resizable(GTK_WINDOW(ui.window), FALSE);
  gtk_window_set_position(GTK_WINDOW(ui.window), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(ui.window), 12);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  ui.status = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(ui.status), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(ui.status), 48);
  gtk_label_set_width_chars(GTK_LABEL(ui.status), 48);
  gtk_label_set_xalign(GTK_LABEL(ui.status), 0.0f);
  ui.progress = gtk_progress_bar_new();
  ui.button = gtk_button_new_with_label("Cancel");
  gtk_widget_set_halign(ui.button, GTK_ALIGN_END);
  gtk_widget_set_can_default(ui.button, TRUE);
  gtk_box_pack_start(GTK_BOX(box), ui.status, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), ui.progress, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), ui.button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(ui.window), box);

  g_signal_connect(ui.button, "clicked", G_CALLBACK(onButton), &ui);
  g_signal_connect(ui.window, "delete-event", G_CALLBACK(onDelete), &ui);
  gtk_widget_grab_default(ui.button);
  gtk_widget_grab_focus(ui.button);
  ui.pulseTimer = g_timeout_add(100, pulse, ui.progress);
  gtk_widget_show_all(ui.window);
}

int runWithoutWindow() {
  std::atomic<bool> cancel{false};
  inet::Outcome outcome = inet::updateHighScores(
      ".", [](const std::string& s) { std::printf("inet: %s\n", s.c_str()); }, cancel);
  std::printf("inet: %s\n", outcome.message.c_str());
  return outcome.updated ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answer = cli::answerCommandLine(argc, argv, "inet", kUsage); answer >= 0) return answer;
  g_set_prgname("quorix-inet");
  // Before any thread exists: the network library's set-up is not thread-safe.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (!gtk_init_check(&argc, &argv)) return runWithoutWindow();

  Ui ui;
  buildWindow(ui);
  std::thread worker([&ui] {
    inet::Outcome outcome = inet::updateHighScores(
        ".", [&ui](const std::string& s) { post(&ui, s); }, ui.cancel);
    post(&ui, outcome.message, true, outcome.updated);
  });
  gtk_main();
  ui.cancel = true;
  worker.join();
  return ui.exitCode;
}
