// Our window as a GTK 3 program would build it: a GtkFixed holding a drawing area that paints a
// Cairo image surface (GTK 3 draws with Cairo, so its pixels need no conversion), a GtkButton
// and two GtkLabels, their fonts set by CSS.

#include "PeerLoops.h"
#include "PeerWindow.h"

#include <gtk/gtk.h>

#include <memory>

namespace {

// Gives up the reference that creating the surface returned.
struct TSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// State the signal handlers share through their user data pointer. It owns the surface only; the
// widgets belong to the window's tree.
struct TWindow {
    std::unique_ptr<cairo_surface_t, TSurfaceDestroy> Bmp;
    GtkWidget* Image = nullptr;
    GtkWidget* Label1 = nullptr;
    GtkWidget* Label2 = nullptr;
};

// The last rule wins inside the button because its selector is more specific, giving 12px there
// and 14px in the result labels.
constexpr const char* CSS = "window { background-color: #f0f0f0; }"
                            "label { font-size: 14px; color: black; }"
                            "button label { font-size: 12px; }";

// Returning FALSE lets further draw handlers run.
gboolean DrawImage(GtkWidget* /*widget*/, cairo_t* cr, gpointer data)
{
    auto* w = static_cast<TWindow*>(data);
    cairo_set_source_surface(cr, w->Bmp.get(), 0, 0);
    cairo_paint(cr);
    return FALSE;
}

// Runs inside the main loop's click handling, so nothing is repainted until both fills are done
// and the new texts and image appear together.
void Run(GtkButton* /*button*/, gpointer data)
{
    auto* w = static_cast<TWindow*>(data);
    const timespec c1 = Peer::Now();
    Peer::CairoStores(w->Bmp.get());
    // ResultLine reads the end time itself, so it must follow the fill directly.
    gtk_label_set_text(GTK_LABEL(w->Label1), Peer::ResultLine(c1).c_str());
    const timespec c2 = Peer::Now();
    Peer::CairoPutPixels(w->Bmp.get());
    gtk_label_set_text(GTK_LABEL(w->Label2), Peer::ResultLine(c2).c_str());
    // GTK does not notice stores into the surface; without this the area could keep showing the
    // old pixels.
    gtk_widget_queue_draw(w->Image);
}

// The size request is a minimum, so a child that needs more room than its box grows beyond it.
GtkWidget* Put(GtkWidget* fixed, GtkWidget* child, const Peer::TBox& box)
{
    gtk_widget_set_size_request(child, box.W, box.H);
    gtk_fixed_put(GTK_FIXED(fixed), child, box.X, box.Y);
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, CSS, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider by now.
    g_object_unref(css);

    TWindow w;
    w.Bmp.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Peer::BMP_WIDTH, Peer::BMP_HEIGHT));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), Peer::TITLE);
    // A window that cannot be resized takes its size from its content, here the size requested for
    // the fixed container.
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, Peer::CLIENT_WIDTH, Peer::CLIENT_HEIGHT);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    w.Image = Put(fixed, gtk_drawing_area_new(), Peer::IMAGE);
    // The handlers keep the address of w, which lives on main's stack and stays valid because
    // gtk_main returns before main does.
    g_signal_connect(w.Image, "draw", G_CALLBACK(DrawImage), &w);
    GtkWidget* button = Put(fixed, gtk_button_new_with_label("btnStart"), Peer::BUTTON);
    g_signal_connect(button, "clicked", G_CALLBACK(Run), &w);
    w.Label1 = Put(fixed, gtk_label_new("Label1"), Peer::LABEL1);
    w.Label2 = Put(fixed, gtk_label_new("Label2"), Peer::LABEL2);
    // Labels centre their text by default; 0 puts it at the left edge.
    for (GtkWidget* label : {w.Label1, w.Label2})
        gtk_label_set_xalign(GTK_LABEL(label), 0.0F);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
