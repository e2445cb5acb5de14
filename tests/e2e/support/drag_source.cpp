// A real drag from another program, for the tests of what a drop does to the
// shell's web views: a small window that offers either a file or a piece of
// text, and the pointer, moved through the X server's test extension, that
// drags it from there to a point of the screen and lets go.
//
//   drag_source files|text <payload> <x> <y>
//
// "files" offers <payload> as a file address (text/uri-list); "text" offers
// it as plain text. Exits 0 once the drag has ended, 1 when it never started
// or never ended.

#include "platform/base/webkit_ptr.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { SOURCE_X = 1500, SOURCE_Y = 60, SOURCE_SIZE = 200, STEPS = 40 };

static const char* kind;
static const char* payload;
static int target_x, target_y;
static int step;
static gboolean began, ended;

static Display* display()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

static void move_to(int x, int y)
{
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    XFlush(display());
}

static void button(Bool press)
{
    XTestFakeButtonEvent(display(), 1, press, CurrentTime);
    XFlush(display());
}

static gboolean give_up(gpointer)
{
    fprintf(stderr, "drag_source: the drag %s\n", began ? "never ended" : "never began");
    exit(1);
}

// One tick of the pointer's way: press at the source, move there in steps,
// hover a while so that the target can read the offered data, then let go.
static gboolean tick(gpointer)
{
    const int start_x = SOURCE_X + SOURCE_SIZE / 2, start_y = SOURCE_Y + SOURCE_SIZE / 2;
    if (step == 0) {
        move_to(start_x, start_y);
    } else if (step == 1) {
        button(True);
    } else if (step <= STEPS + 1) {
        int k = step - 1;
        move_to(start_x + (target_x - start_x) * k / STEPS, start_y + (target_y - start_y) * k / STEPS);
    } else if (step <= STEPS + 25) {
        // Small moves over the target: each one is a position message the
        // target answers once it has the data.
        move_to(target_x + (step % 2), target_y);
    } else {
        button(False);
        return G_SOURCE_REMOVE;
    }
    ++step;
    return G_SOURCE_CONTINUE;
}

static void on_drag_begin(GtkWidget*, GdkDragContext*, gpointer)
{
    began = TRUE;
}

static void on_drag_end(GtkWidget*, GdkDragContext*, gpointer)
{
    ended = TRUE;
    gtk_main_quit();
}

static void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    if (strcmp(kind, "files") == 0) {
        gchar* uris[] = { const_cast<gchar*>(payload), nullptr };
        gtk_selection_data_set_uris(data, uris);
    } else {
        gtk_selection_data_set_text(data, payload, -1);
    }
}

static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer)
{
    g_timeout_add(50, tick, nullptr);
    g_timeout_add_seconds(20, give_up, nullptr);
    return FALSE;
}

int main(int argc, char** argv)
{
    if (argc != 5 || (strcmp(argv[1], "files") != 0 && strcmp(argv[1], "text") != 0)) {
        fprintf(stderr, "usage: drag_source files|text <payload> <x> <y>\n");
        return 2;
    }
    kind = argv[1];
    payload = argv[2];
    target_x = atoi(argv[3]);
    target_y = atoi(argv[4]);
    gtk_init(nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), SOURCE_X, SOURCE_Y);
    gtk_window_set_default_size(GTK_WINDOW(window), SOURCE_SIZE, SOURCE_SIZE);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);

    auto targets = tamsy::glib::adopt(gtk_target_list_new(nullptr, 0));
    if (strcmp(kind, "files") == 0)
        gtk_target_list_add_uri_targets(targets.get(), 0);
    else
        gtk_target_list_add_text_targets(targets.get(), 0);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(box, targets.get());
    g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return ended ? 0 : 1;
}
