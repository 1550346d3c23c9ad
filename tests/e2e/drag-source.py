#!/usr/bin/python3
# Another program's window that offers text to drag away: drag-source.py TEXT X Y.
# An override-redirect window, so it shows above the kiosk without asking the
# window manager. Prints "ready" once shown, then "drag-begin", "data-get" (the
# text was asked for) and "drag-end" as they happen.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

text, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])


def say(what):
    print(what, flush=True)


window = Gtk.Window(type=Gtk.WindowType.POPUP)
window.move(x, y)
window.set_default_size(240, 80)
source = Gtk.EventBox()
source.add(Gtk.Label(label=text))
window.add(source)
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
source.drag_source_add_text_targets()
source.connect("drag-begin", lambda *_: say("drag-begin"))
source.connect("drag-data-get", lambda _w, _c, data, _i, _t: (data.set_text(text, -1), say("data-get")))
source.connect("drag-end", lambda *_: say("drag-end"))
window.connect("map-event", lambda *_: say("ready"))
window.show_all()
Gtk.main()
