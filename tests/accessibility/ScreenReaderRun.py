#!/usr/bin/python3
"""ScreenReaderRun.py NORVO walk|keyboard: the sheet as a screen reader and a keyboard-only user
meet it, through the real accessibility bus.

Both start an X server on a free display, a private session bus, the accessibility bus and the
sheet (`norvo control`) on an isolated store with the xcb platform, and end all of it again.

  walk      selects each page tab through AT-SPI and lists every shown control that takes focus
            with its role and name; fails on one without a name, or on two with the same name in
            one named group (a screen reader announces the group box's title, not the page's).
  keyboard  one whole task by synthesised keys alone: Ctrl+Tab to Logging, "Log connections to a
            file" ticked with its mnemonic, a folder typed into its field, Apply with its mnemonic,
            Escape; the stored values are then read with `norvo reg query`. The mnemonics are read
            from the controls' key bindings, as a screen reader announces them.

Exit status 0 passed, 1 failed, 77 skipped (a package is missing: the reason is printed).
"""

import ctypes
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
LOGS_KEY = "HKLM\\Software\\Norvo\\Gateway\\3.0\\Logs"
# X keycodes of the server's standard (evdev) keymap, for the modifiers held around a key.
KEYCODE_CONTROL, KEYCODE_ALT = 37, 64


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


class Failed(Exception):
    pass


def wait_for(what, predicate, seconds=15.0):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(0.05)


def find_tool(name, folders):
    for folder in folders:
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return shutil.which(name)


def read_line(fd, what):
    """The first line written to the pipe `fd` (Xvfb's display, a bus's address)."""
    data = b""
    deadline = time.monotonic() + 15
    while not data.endswith(b"\n"):
        # A program that starts but never says its line must not hold the run until CTest's limit.
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failed("no " + what)
        chunk = os.read(fd, 256)
        if not chunk:
            raise Failed("no " + what + ": the program ended")
        data += chunk
    os.close(fd)
    return data.decode().strip()


class Session:
    """X server, session bus, accessibility bus and the sheet, all ended on leaving."""

    leaked = False  # a process it started outlived SIGKILL

    def __init__(self, norvo):
        self.norvo = norvo
        self.processes = []
        self.sheet = None
        self.tools = {
            "Xvfb (package xvfb)": find_tool("Xvfb", []),
            "dbus-daemon (package dbus-daemon)": find_tool("dbus-daemon", []),
            "at-spi-bus-launcher (package at-spi2-core)":
                find_tool("at-spi-bus-launcher", ["/usr/libexec", "/usr/lib/at-spi2-core"]),
        }
        for what, path in self.tools.items():
            if path is None:
                skip(what + " is missing")
        if not os.access(norvo, os.X_OK):
            skip("the sheet program " + norvo + " is not built")

    def __enter__(self):
        # Whatever the buses start (the registry daemon, the accessibility bus) is ours to end,
        # even once its own parent has gone.
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.home = tempfile.mkdtemp(prefix="norvo-a11y-")
        # The runtime folder the buses put their sockets in: the user's own, owner-only, as the
        # session libraries insist (as root in CI too).
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        os.chmod(runtime, 0o700)
        # A port of 127.0.0.1 bound but never listening: the sheet finds no gateway there.
        self.refusing = socket.socket()
        self.refusing.bind(("127.0.0.1", 0))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "WAYLAND", "XDG_", "NORVO_", "QT_"))}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache-home"),
                   XDG_STATE_HOME=os.path.join(self.home, "state-home"),
                   XDG_DATA_HOME=os.path.join(self.home, "data-home"),
                   NORVO_MARKER="norvo-a11y-test-%d" % os.getpid(),
                   NORVO_CONTROL_PORT=str(self.refusing.getsockname()[1]))
        # Leaks of the toolkit's accessibility bridge at exit are not the sheet's to answer for.
        env["ASAN_OPTIONS"] = "detect_leaks=0:" + env.get("ASAN_OPTIONS", "")
        self.env = env
        self.store = os.path.join(self.home, "store.db")
        try:
            self._start_buses()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _spawn(self, argv, fd=None, **kwargs):
        process = subprocess.Popen(argv, env=self.env, pass_fds=[fd] if fd is not None else [],
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start_buses(self):
        r, w = os.pipe()
        self._spawn([self.tools["Xvfb (package xvfb)"], "-displayfd", str(w), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp"], fd=w, stderr=subprocess.DEVNULL)
        os.close(w)
        self.env["DISPLAY"] = ":" + read_line(r, "display from Xvfb")
        r, w = os.pipe()
        self._spawn([self.tools["dbus-daemon (package dbus-daemon)"], "--session", "--nofork",
                     "--address=unix:path=" + os.path.join(self.home, "session-bus"), "--print-address=%d" % w],
                    fd=w, stderr=subprocess.DEVNULL)
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(r, "address from the session bus")
        self._spawn([self.tools["at-spi-bus-launcher (package at-spi2-core)"], "--launch-immediately"],
                    stderr=subprocess.DEVNULL)
        # This process is the screen reader: it talks to the same buses.
        os.environ.update(self.env)
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi, Gio, GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            skip("pyatspi cannot be loaded (package python3-pyatspi): %s" % error)
        self.Atspi, self.pyatspi = Atspi, pyatspi
        # The sheet asks the session bus for the accessibility bus's address once, when it starts.
        session = Gio.bus_get_sync(Gio.BusType.SESSION)

        def launched():
            reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                      Gio.DBusCallFlags.NONE, 5000, None)
            return reply.unpack()[0]

        wait_for("the accessibility bus", launched, 15)

    def run_norvo(self, *args, **kwargs):
        return subprocess.run([self.norvo, "--registry", self.store] + list(args), env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60, **kwargs)

    def open_sheet(self):
        # The first opening installs the configuration (and says twice that it found none to read);
        # drawn off screen, so the sheet that is walked opens on an installed store with no message.
        first = subprocess.run([self.norvo, "--registry", self.store, "control", "--screenshots",
                                os.path.join(self.home, "first")],
                               env=dict(self.env, QT_QPA_PLATFORM="offscreen"), stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=60)
        if first.returncode != 0:
            raise Failed("the first opening failed: " + first.stderr)
        # On the X server, its accessibility bridge on whether or not the desktop asks for one.
        self.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.sheet = self._spawn([self.norvo, "--registry", self.store, "control"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        desktop = self.pyatspi.Registry.getDesktop(0)

        def window():
            if self.sheet.poll() is not None:
                raise Failed("the sheet ended at once: " + self.sheet.stdout.read().decode(errors="replace"))
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None or app.get_process_id() != self.sheet.pid:
                    continue
                for j in range(app.childCount):
                    top = app.getChildAtIndex(j)
                    if top is not None and top.getState().contains(self.pyatspi.STATE_SHOWING) and tabs_of(top):
                        self.app = app
                        return top
            return None

        top = wait_for("the sheet's window on the accessibility bus", window, 30)
        keys_to(self, top)
        return top

    def close_sheet(self):
        try:
            self.sheet.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failed("the sheet did not close")
        output = self.sheet.stdout.read().decode(errors="replace")
        if self.sheet.returncode != 0:
            raise Failed("the sheet ended with %d: %s" % (self.sheet.returncode, output))

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        # What the buses started and left behind (the accessibility bus, the registry daemon) came
        # to this process: end each by its number and wait for it, so none is left running.
        deadline = time.monotonic() + 5
        while True:
            children = our_children()
            if not children:
                break
            if time.monotonic() > deadline + 5:
                print("FAIL: still running after SIGKILL: %s" % children)
                Session.leaked = True
                break
            for pid in children:
                try:
                    os.kill(pid, signal.SIGTERM if time.monotonic() < deadline else signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
            reap()
        self.refusing.close()
        shutil.rmtree(self.home, ignore_errors=True)
        return False


def our_children():
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:
            found.append(int(entry))
    reap()
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def tabs_of(window):
    import pyatspi
    for node in descendants(window):
        if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST:
            return node
    return None


def mnemonic_of(node):
    """The letter of a control's mnemonic, from its AT-SPI key binding ("<Alt>l", "Alt+L"), or ''."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ""
    for i in range(action.nActions):
        binding = action.getKeyBinding(i) or ""
        for one in binding.split(";"):
            one = one.strip()
            if one.lower().startswith(("<alt>", "alt+")) and len(one.split(">")[-1].split("+")[-1]) == 1:
                return one.split(">")[-1].split("+")[-1].lower()
    return ""


def page_tabs(session, tabs):
    """The tabs of the tab list, without its scroll buttons."""
    return [tab for tab in (tabs.getChildAtIndex(i) for i in range(tabs.childCount))
            if tab is not None and tab.getRole() == session.pyatspi.ROLE_PAGE_TAB]


def select_tab(session, window, tabs, tab):
    """Presses a page tab; the tab list is named after the tab shown."""
    tab.queryAction().doAction(0)
    wait_for("the page " + tab.name, lambda: tabs.name == tab.name, 5)
    time.sleep(0.3)  # the page's controls, and what it asks, are shown after the tab
    answer_boxes(session, window, tab.name)
    return tab


def answer_boxes(session, window, asker):
    """Answers with Escape what the sheet asks (Web Cache asks whether to build a missing index)."""
    for box in boxes(session, window):
        print("%s asks, as %s %r: %r" % (asker, box.getRoleName(), box.name, box.description))
        keys_to(session, box)
        press(session, "Escape")
        wait_for("the box to close", lambda: box not in boxes(session, window), 5)


def boxes(session, window):
    """The sheet's other windows that are shown: its message boxes."""
    pyatspi = session.pyatspi
    return [top for top in (session.app.getChildAtIndex(i) for i in range(session.app.childCount))
            if top is not None and top != window and top.getState().contains(pyatspi.STATE_SHOWING)]


def page_controls(session, window):
    """(role, name, group) of each shown control of the page that takes focus; the tabs and the
    sheet's own buttons are the sheet's, not a page's."""
    pyatspi = session.pyatspi
    controls = []

    def visit(node, group):
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            state = child.getState()
            if not state.contains(pyatspi.STATE_SHOWING):
                continue
            role = child.getRole()
            if role in (pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PAGE_TAB):
                continue
            name = (child.name or "").strip()
            if state.contains(pyatspi.STATE_FOCUSABLE) and node != window:
                controls.append((child.getRoleName(), name, group))
            if role in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE,
                        pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_COMBO_BOX):
                continue  # its items are its content, reached with the arrow keys, not controls
            inner = group
            if role in (pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING) and name and not state.contains(
                    pyatspi.STATE_FOCUSABLE):
                inner = name
            visit(child, inner)

    visit(window, "")
    return controls


def walk(session):
    window = session.open_sheet()
    tabs = tabs_of(window)
    problems = []
    totals = [0, 0, 0]
    for tab in page_tabs(session, tabs):
        select_tab(session, window, tabs, tab)
        controls = page_controls(session, window)
        unnamed = [c for c in controls if not c[1]]
        named = {}
        for role, name, group in controls:
            if name:
                named.setdefault((group, name), []).append(role)
        ambiguous = [(g, n, roles) for (g, n), roles in named.items() if len(roles) > 1]
        ambiguous_count = sum(len(roles) for _, _, roles in ambiguous)
        print("page %-24s focusable %3d  unnamed %2d  ambiguous %2d" %
              (tab.name, len(controls), len(unnamed), ambiguous_count))
        for role, name, group in controls:
            print("    %-14s %-40s %s" % (role, repr(name), group and "in " + repr(group)))
        for role, _, group in unnamed:
            problems.append("%s: a %s without a name%s" % (tab.name, role, group and " in " + repr(group)))
        for group, name, roles in ambiguous:
            problems.append("%s: %d controls named %r%s" % (tab.name, len(roles), name,
                                                            group and " in " + repr(group)))
        answer_boxes(session, window, tab.name)  # one that came late
        totals[0] += len(controls)
        totals[1] += len(unnamed)
        totals[2] += ambiguous_count
    print("all pages: focusable %d  unnamed %d  ambiguous %d" % tuple(totals))
    # Escape is the sheet's Cancel.
    keys_to(session, window)
    press(session, "Escape")
    session.close_sheet()
    if problems:
        raise Failed("\n".join(problems))


def keys_to(session, window):
    """Sends the keyboard to `window`. No window manager runs to give it focus, and the X server
    sends keys to the window under the pointer when none has the focus: the pointer is moved onto
    it (moved, never clicked)."""
    x, y, width, height = window.queryComponent().getExtents(0)  # 0: screen coordinates
    session.Atspi.generate_mouse_event(x + width // 2, y + 3, "abs")
    time.sleep(0.1)


def press(session, keysym_name, modifier=None):
    Atspi = session.Atspi
    keysym = {"Escape": 0xFF1B, "Tab": 0xFF09}.get(keysym_name)
    if keysym is None:
        keysym = ord(keysym_name)
    if modifier:
        Atspi.generate_keyboard_event(modifier, None, Atspi.KeySynthType.PRESS)
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
    if modifier:
        Atspi.generate_keyboard_event(modifier, None, Atspi.KeySynthType.RELEASE)
    time.sleep(0.1)


def focused(session, window, tabs_too=True):
    """The control with the focus. A page tab that had it may still say so (the toolkit does not
    take its state back): `tabs_too` False passes over the tabs."""
    pyatspi = session.pyatspi
    for node in descendants(window):
        if not tabs_too and node.getRole() in (pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PAGE_TAB):
            continue
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def named_control(session, window, role, name):
    for node in descendants(window):
        if node.getRole() == role and (node.name or "").strip() == name and node.getState().contains(
                session.pyatspi.STATE_SHOWING):
            return node
    raise Failed("no %s named %r" % (role, name))


def keyboard(session):
    pyatspi = session.pyatspi
    window = session.open_sheet()
    wait_for("the keyboard in the sheet", lambda: focused(session, window), 10)
    tabs = tabs_of(window)

    def selected_tab():
        return tabs.name

    for _ in page_tabs(session, tabs):
        if selected_tab() == "Logging":
            break
        before = selected_tab()
        press(session, "Tab", KEYCODE_CONTROL)
        wait_for("Ctrl+Tab to leave " + repr(before), lambda: selected_tab() != before, 5)
    if selected_tab() != "Logging":
        raise Failed("Ctrl+Tab never reached Logging (at %r)" % selected_tab())
    time.sleep(0.2)

    to_file = named_control(session, window, pyatspi.ROLE_CHECK_BOX, "Log connections to a file")
    letter = mnemonic_of(to_file)
    if not letter:
        raise Failed("\"Log connections to a file\" has no mnemonic in its key binding")
    if to_file.getState().contains(pyatspi.STATE_CHECKED):
        raise Failed("\"Log connections to a file\" is already ticked on a fresh store")
    press(session, letter, KEYCODE_ALT)
    wait_for("Alt+%s to tick the box" % letter, lambda: to_file.getState().contains(pyatspi.STATE_CHECKED), 5)

    # The folder's field comes after the box in the tab order; Tab is pressed until it has focus,
    # each time once the focus has moved on.
    field = named_control(session, window, pyatspi.ROLE_TEXT, "Logfile directory:")
    for _ in range(10):
        if field.getState().contains(pyatspi.STATE_FOCUSED):
            break
        before = focused(session, window, tabs_too=False)
        press(session, "Tab")
        wait_for("Tab to move the focus",
                 lambda: focused(session, window, tabs_too=False) not in (None, before), 5)
    if not field.getState().contains(pyatspi.STATE_FOCUSED):
        raise Failed("Tab never reached the field \"Logfile directory:\"")
    folder = os.path.join(session.home, "connection-logs")
    press(session, "a", KEYCODE_CONTROL)  # the whole text, which the typing then replaces
    session.Atspi.generate_keyboard_event(0, folder, session.Atspi.KeySynthType.STRING)
    wait_for("the folder typed", lambda: field.queryText().getText(0, -1) == folder, 5)

    apply = named_control(session, window, pyatspi.ROLE_PUSH_BUTTON, "Apply")
    letter = mnemonic_of(apply)
    if not letter:
        raise Failed("Apply has no mnemonic in its key binding")
    press(session, letter, KEYCODE_ALT)
    wait_for("Apply to be done", lambda: not apply.getState().contains(pyatspi.STATE_SENSITIVE), 5)
    press(session, "Escape")
    session.close_sheet()

    for name, expected in (("Enable", "REG_DWORD    0x1"), ("Dir", "REG_SZ    " + folder)):
        query = session.run_norvo("reg", "query", LOGS_KEY, "/v", name)
        if expected not in query.stdout:
            raise Failed("stored %s: %r, not %r" % (name, query.stdout + query.stderr, expected))
        print("stored " + name + ": " + expected)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("walk", "keyboard"):
        print(__doc__, file=sys.stderr)
        return 2
    # Ended from outside (a runner's time limit): leave through the session's clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        with Session(sys.argv[1]) as session:
            (walk if sys.argv[2] == "walk" else keyboard)(session)
    except Failed as failure:
        print("FAIL: %s" % failure)
        return 1
    if Session.leaked:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
