"""Asks a window to close as a window manager does: a WM_DELETE_WINDOW client
message to the application's shown top-level window (not one of its
override-redirect tooltips or menus, which no window manager manages). Xvfb
runs no window manager, so the real-window tests send it themselves.

    /usr/bin/python3 wmClose.py PID

Exits 0 once sent, 3 when the process shows no such window.
"""
import sys

from Xlib import X, display, protocol


def main():
    pid = int(sys.argv[1])
    d = display.Display()
    root = d.screen().root
    net_pid = d.intern_atom("_NET_WM_PID")
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    for window in root.query_tree().children:
        try:
            attributes = window.get_attributes()
            # A tooltip or a popup menu of the application is viewable and owned by
            # it too, but no window manager manages it, nor asks it to close.
            if attributes.map_state != X.IsViewable or attributes.override_redirect:
                continue
            owner = window.get_full_property(net_pid, X.AnyPropertyType)
            if not owner or owner.value[0] != pid:
                continue
            if delete not in (window.get_wm_protocols() or []):
                continue
        except Exception:
            continue
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.flush()
        return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())
