// SPDX-License-Identifier: GPL-3.0-or-later
// Input for KWin through its fake input protocol (org_kde_kwin_fake_input),
// the one KWin's own remote input tools use: keys and the pointer go into
// the compositor's seat as from a device of the machine; and KWin's own view
// of the windows through its window management protocol, the one Plasma's
// task manager reads. Reads one command a line on standard input and answers
// "ok" once KWin has taken it:
//
//   key CODE 1|0       a key (Linux input code) pressed or released
//   button CODE 1|0    a pointer button (Linux input code, 272 the left one)
//   move X Y           the pointer to a point of the screen
//   windows            first one line for each window shown:
//                      "window PID STATE X Y WIDTH HEIGHT TITLE", STATE the
//                      protocol's state flags in hexadecimal, the geometry
//                      the window's frame, title bar included
#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

static struct org_kde_kwin_fake_input *input;
static struct org_kde_plasma_window_management *management;

// A window as KWin tells it.
struct window
{
    struct org_kde_plasma_window *handle;
    int mapped;
    unsigned pid, state;
    int x, y;
    unsigned width, height;
    char *title;
    struct window *next;
};
static struct window *windows;

static void titleChanged(void *data, struct org_kde_plasma_window *handle, const char *title)
{
    (void)handle;
    struct window *w = data;
    free(w->title);
    w->title = strdup(title);
}

static void stateChanged(void *data, struct org_kde_plasma_window *handle, uint32_t flags)
{
    (void)handle;
    ((struct window *)data)->state = flags;
}

static void unmapped(void *data, struct org_kde_plasma_window *handle)
{
    (void)handle;
    ((struct window *)data)->mapped = 0;
}

static void geometry(void *data, struct org_kde_plasma_window *handle, int32_t x, int32_t y, uint32_t width,
                     uint32_t height)
{
    (void)handle;
    struct window *w = data;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
}

static void pidChanged(void *data, struct org_kde_plasma_window *handle, uint32_t pid)
{
    (void)handle;
    ((struct window *)data)->pid = pid;
}

static void ignoreString(void *data, struct org_kde_plasma_window *handle, const char *text)
{
    (void)data;
    (void)handle;
    (void)text;
}

static void ignoreInt(void *data, struct org_kde_plasma_window *handle, int32_t number)
{
    (void)data;
    (void)handle;
    (void)number;
}

static void ignoreTwoStrings(void *data, struct org_kde_plasma_window *handle, const char *first, const char *second)
{
    (void)data;
    (void)handle;
    (void)first;
    (void)second;
}

static void ignore(void *data, struct org_kde_plasma_window *handle)
{
    (void)data;
    (void)handle;
}

static void ignoreParent(void *data, struct org_kde_plasma_window *handle, struct org_kde_plasma_window *parent)
{
    (void)data;
    (void)handle;
    (void)parent;
}

static const struct org_kde_plasma_window_listener windowListener = {
    .title_changed = titleChanged,
    .app_id_changed = ignoreString,
    .state_changed = stateChanged,
    .virtual_desktop_changed = ignoreInt,
    .themed_icon_name_changed = ignoreString,
    .unmapped = unmapped,
    .initial_state = ignore,
    .parent_window = ignoreParent,
    .geometry = geometry,
    .icon_changed = ignore,
    .pid_changed = pidChanged,
    // KWin sends these whatever version was bound.
    .virtual_desktop_entered = ignoreString,
    .virtual_desktop_left = ignoreString,
    .application_menu = ignoreTwoStrings,
    .activity_entered = ignoreString,
    .activity_left = ignoreString,
    .resource_name_changed = ignoreString,
};

static void showDesktopChanged(void *data, struct org_kde_plasma_window_management *handle, uint32_t state)
{
    (void)data;
    (void)handle;
    (void)state;
}

static void windowCreated(void *data, struct org_kde_plasma_window_management *handle, uint32_t id)
{
    (void)data;
    struct window *w = calloc(1, sizeof *w);
    w->handle = org_kde_plasma_window_management_get_window(handle, id);
    w->mapped = 1;
    w->next = windows;
    windows = w;
    org_kde_plasma_window_add_listener(w->handle, &windowListener, w);
}

static const struct org_kde_plasma_window_management_listener managementListener = {
    .show_desktop_changed = showDesktopChanged,
    .window = windowCreated,
};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    else if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 && version >= 7)
        management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 7);
}

static void globalRemove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "input-kwin: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!input || !management) {
        fprintf(stderr, "input-kwin: the compositor offers no fake input (version 4) or window management (7)\n");
        return 1;
    }
    org_kde_plasma_window_management_add_listener(management, &managementListener, NULL);
    org_kde_kwin_fake_input_authenticate(input, "Lumenaro tests", "the tests' keyboard and pointer");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        unsigned code = 0, state = 0;
        double x = 0, y = 0;
        if (sscanf(line, "key %u %u", &code, &state) == 2)
            org_kde_kwin_fake_input_keyboard_key(input, code, state);
        else if (sscanf(line, "button %u %u", &code, &state) == 2)
            org_kde_kwin_fake_input_button(input, code, state);
        else if (sscanf(line, "move %lf %lf", &x, &y) == 2)
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        else if (strcmp(line, "windows\n") == 0) {
            if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
                printf("error the compositor is gone\n");
                return 1;
            }
            for (struct window *w = windows; w; w = w->next)
                if (w->mapped)
                    printf("window %u %x %d %d %u %u %s\n", w->pid, w->state, w->x, w->y, w->width, w->height,
                           w->title ? w->title : "");
        } else {
            printf("error unknown command %s", line);
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            printf("error the compositor is gone\n");
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    while (windows) {
        struct window *next = windows->next;
        org_kde_plasma_window_destroy(windows->handle);
        free(windows->title);
        free(windows);
        windows = next;
    }
    org_kde_plasma_window_management_destroy(management);
    org_kde_kwin_fake_input_destroy(input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
