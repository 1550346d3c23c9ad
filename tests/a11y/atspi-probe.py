#!/usr/bin/python3
"""Reads a running program from outside, over the accessibility bus (AT-SPI), as a
screen reader does.

  atspi-probe.py tree PID [NAME ...]
      Waits until the program with process id PID shows on the accessibility bus and
      its tree holds an object named each NAME (at most --timeout seconds), then prints
      the tree as one JSON list of {role, name, states, depth}. Exit status 1 when the
      program never showed.
  atspi-probe.py events PID [KIND ...]
      Prints each event of the given kinds (default: object:text-changed) from the
      program's objects as one JSON line ({event, role, name, detail}) until standard
      input closes.
"""
import argparse
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

STATES = {
    Atspi.StateType.MULTI_LINE: 'multi-line',
    Atspi.StateType.SINGLE_LINE: 'single-line',
    Atspi.StateType.EDITABLE: 'editable',
    Atspi.StateType.FOCUSABLE: 'focusable',
    Atspi.StateType.FOCUSED: 'focused',
    Atspi.StateType.SHOWING: 'showing',
    Atspi.StateType.ENABLED: 'enabled',
}


def find_program(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue  # an application that went away
    return None


def describe(node, depth):
    states = node.get_state_set()
    return {
        'role': node.get_role_name(),
        'name': node.get_name() or '',
        'states': [label for state, label in STATES.items() if states.contains(state)],
        'depth': depth,
    }


def walk(root):
    found = []
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        try:
            found.append(describe(node, depth))
            count = node.get_child_count()
            children = [node.get_child_at_index(i) for i in range(count)]
        except GLib.Error:
            continue  # an object that went away while we read it
        stack.extend((child, depth + 1) for child in reversed(children) if child is not None)
    return found


def tree(pid, names, timeout):
    end = time.monotonic() + timeout
    nodes = []
    while True:
        program = find_program(pid)
        if program is not None:
            nodes = walk(program)
            seen = {n['name'] for n in nodes}
            if all(name in seen for name in names):
                break
        if time.monotonic() > end:
            break
        time.sleep(0.5)
    if program is None:
        print(f'atspi-probe: no program with pid {pid} on the accessibility bus', file=sys.stderr)
        return 1
    json.dump(nodes, sys.stdout, ensure_ascii=False)
    print()
    return 0


def parent_of(pid):
    try:
        with open(f'/proc/{pid}/stat', encoding='ascii') as stat:
            return int(stat.read().rsplit(')', 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return None


def events(pid, kinds):
    # The page's objects live in the program's web process, a child of the program.
    loop = GLib.MainLoop()

    def on_event(event):
        try:
            source = event.source
            owner = source.get_process_id()
            if owner != pid and parent_of(owner) != pid:
                return
            line = {'event': event.type, 'role': source.get_role_name(), 'name': source.get_name() or '',
                    'detail': event.any_data if isinstance(event.any_data, str) else ''}
        except GLib.Error:
            return
        print(json.dumps(line, ensure_ascii=False), flush=True)

    listener = Atspi.EventListener.new(on_event)
    for kind in kinds or ['object:text-changed']:
        listener.register(kind)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: loop.quit() or False)
    print(json.dumps({'event': 'listening'}), flush=True)
    loop.run()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['tree', 'events'])
    parser.add_argument('pid', type=int)
    parser.add_argument('names', nargs='*', help='tree: names to wait for; events: event kinds')
    parser.add_argument('--timeout', type=float, default=30)
    args = parser.parse_args()
    if args.mode == 'tree':
        return tree(args.pid, args.names, args.timeout)
    return events(args.pid, args.names)


if __name__ == '__main__':
    sys.exit(main())
