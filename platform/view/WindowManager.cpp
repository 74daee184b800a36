// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/private/WindowManager.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

namespace {

// What screens without title-bar buttons are called to the window manager.
constexpr char kButtonlessRole[] = "zvortan-buttonless";

// Asks the X server for a root-window property of its own type, as text.
std::string rootText(xcb_connection_t* c, xcb_window_t window, std::string_view atomName,
                     xcb_atom_t type) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, atomName.size(), atomName.data()), nullptr);
    const xcb_atom_t property = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr);
    std::string text;
    if (reply) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        text.assign(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The running window manager's own name, lower case; empty without one.
std::string windowManagerName(xcb_connection_t* c, xcb_window_t root) {
    const std::string check = rootText(c, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t)) {
        return {};
    }
    xcb_window_t child = 0;
    std::memcpy(&child, check.data(), sizeof child);
    std::string name = rootText(c, child, "_NET_WM_NAME", internAtom(c, "UTF8_STRING"));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return name;
}

} // namespace

CloseAsking closeAsking() {
    // Qt's offscreen platform has the interface too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen) {
        return CloseAsking::Never;
    }
    // Read each time: a window manager may come or be replaced while we run.
    const std::string name = windowManagerName(c, screen->root);
    if (name.starts_with("icewm")) {
        return CloseAsking::AskAndHideUnderIcewm;
    }
    for (std::string_view kin : {"metacity", "mutter", "gnome shell", "marco", "muffin"}) {
        if (name.starts_with(kin)) {
            return CloseAsking::Ask;
        }
    }
    return CloseAsking::Never;
}

void noCloseButtonUnderIcewm(QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) {
        return;
    }
    window.setWindowRole(QString::fromLatin1(kButtonlessRole));
    static const xcb_atom_t option = internAtom(c, "_ICEWM_WINOPTHINT");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (option == XCB_ATOM_NONE || !screen) {
        return;
    }
    // Window, option and value, each ended by a zero byte.
    std::string hint = std::string(kButtonlessRole) + '\0' + "dClose" + '\0' + "0" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, option, option, 8,
                        static_cast<uint32_t>(hint.size()), hint.data());
}

} // namespace platform
