"""The real window on a desktop of its own, driven as a person drives it.

A Desktop is an X server (Xvfb), a private session bus with its own accessibility bus, and
optionally an unlocked gnome-keyring on that bus. The application runs on it with accessibility
always on; a test reads the window through AT-SPI (what a screen reader hears: roles, names,
states) and types on the keyboard with xdotool. Nothing of the machine's own desktop, bus or
keyring is touched: home, configuration and runtime folders are temporary.

A case is a function; run(cases) runs the one named on the command line and exits 0, 1, or 77
(ctest's skip) where the tools for a desktop are missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path


class Skip(Exception):
    pass


def run(cases):
    """Runs the case named by argv[1]; screenshots go to argv[2] when given."""
    name = sys.argv[1]
    Desktop.shots = Path(sys.argv[2]) if len(sys.argv) > 2 else None
    for old in Desktop.shots.glob(f"{_shot_prefix()}-*.png") if Desktop.shots else []:
        old.unlink()
    try:
        cases[name]()
    except Skip as why:
        print(f"skipped: {why}")
        sys.exit(77)
    except AssertionError as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
    except Exception:
        traceback.print_exc()
        sys.exit(1)
    print("passed")


def _shot_prefix():
    return f"{Path(sys.argv[0]).stem}-{sys.argv[1]}"


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is missing")


def _service_file(name):
    """The system's session service file for a bus name (the accessibility bus launcher)."""
    dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    for folder in dirs.split(":"):
        candidate = Path(folder, "dbus-1", "services", f"{name}.service")
        if candidate.is_file():
            return candidate
    raise Skip(f"no D-Bus service file for {name} (at-spi2-core)")


def _read_line(fd, timeout, what):
    """The first line written to a pipe a child reports on (Xvfb's display, the bus address)."""
    deadline = time.monotonic() + timeout
    data = b""
    os.set_blocking(fd, False)
    try:
        while not data.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise Skip(f"{what} did not start")
            try:
                chunk = os.read(fd, 256)
                if not chunk:
                    raise Skip(f"{what} did not start")
                data += chunk
            except BlockingIOError:
                time.sleep(0.05)
    finally:
        os.close(fd)
    return data.decode().strip()


class Desktop:
    shots = None  # where screenshots are kept

    def __init__(self, keyring=False):
        need("Xvfb", "xdotool", "dbus-daemon", "import")
        self.keyring = keyring
        self.work = Path(tempfile.mkdtemp(prefix="pv-display-"))
        self.processes = []  # everything started here, stopped in reverse order
        self.cleanups = []  # then these, in reverse order (loop devices, control groups)
        self.failures = []
        self.app = None
        self.window = None
        self.shot_count = 0

    # --- starting and stopping ---------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_x()
            self._start_bus()
            if self.keyring:
                self._start_keyring()
            global pyatspi, Atspi
            try:
                import pyatspi  # after the bus address is set: it connects on import
                from gi.repository import Atspi
            except ImportError:
                raise Skip("pyatspi (python3-pyatspi) is missing")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and kind is not Skip:
            self.shot("failure")
        for process in reversed(self.processes):
            self._stop(process)
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception as error:  # the others still run
                print(f"cleaning up: {error}")
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def _spawn(self, args, **options):
        process = subprocess.Popen(args, **options)
        self.processes.append(process)
        return process

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def _start_x(self):
        """Xvfb on a display number of its own. A server that picks the lowest free number
        (-displayfd alone) loses its socket to the next one that starts elsewhere on the machine
        and scans past it, so the numbers start high, at one that depends on this process."""
        first = 100 + os.getpid() % 800
        for display in range(first, first + 20):
            read, write = os.pipe()
            with open(self.work / "xvfb.log", "a") as log:
                server = self._spawn(["Xvfb", f":{display}", "-displayfd", str(write), "-screen",
                                      "0", "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write],
                                     stderr=log)
            os.close(write)
            try:
                os.environ["DISPLAY"] = ":" + _read_line(read, 20, "Xvfb")
            except Skip:
                continue  # the number is taken: the server has ended
            self.x_server = server
            break
        else:
            raise Skip("Xvfb did not start")
        os.environ.pop("WAYLAND_DISPLAY", None)

    def _start_bus(self):
        """A session bus that can start the accessibility bus and nothing else, so no keyring
        appears on it unless this desktop starts one."""
        services = self.work / "services"
        services.mkdir()
        shutil.copy(_service_file("org.a11y.Bus"), services)
        config = self.work / "bus.conf"
        config.write_text(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={self.work}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        read, write = os.pipe()
        self._spawn(["dbus-daemon", "--nofork", f"--config-file={config}",
                     f"--print-address={write}"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = _read_line(read, 20, "dbus-daemon")
        for folder in ("home", "config", "data", "cache", "runtime"):
            (self.work / folder).mkdir(mode=0o700)
        os.environ.update({
            "HOME": str(self.work / "home"),
            "XDG_CONFIG_HOME": str(self.work / "config"),
            "XDG_DATA_HOME": str(self.work / "data"),
            "XDG_CACHE_HOME": str(self.work / "cache"),
            "XDG_RUNTIME_DIR": str(self.work / "runtime"),
        })
        for variable in ("GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "AT_SPI_BUS_ADDRESS"):
            os.environ.pop(variable, None)

    def _start_keyring(self):
        need("gnome-keyring-daemon", "dbus-send")
        # With a password on standard input the daemon makes the login keyring, unlocked.
        daemon = self._spawn(["gnome-keyring-daemon", "--foreground", "--unlock",
                              "--components=secrets"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        daemon.stdin.write(b"pv-test-keyring")
        daemon.stdin.close()
        self.wait_for(lambda: self.bus_has("org.freedesktop.secrets"), "the keyring's bus name")

    @staticmethod
    def bus_has(name):
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            capture_output=True, text=True)
        return "boolean true" in answer.stdout

    def launch(self, program, *args, **environment):
        """Starts the application and waits for its window, focused, on the bus."""
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   PV_SERVER="", PV_VOLUMES="")
        env.update(environment)
        for attempt in range(3):
            self.log = self.work / f"app-{len(self.processes)}.log"
            with open(self.log, "w") as log:
                self.process = self._spawn([program, *args], env=env, stdout=log,
                                           stderr=subprocess.STDOUT)
            # Now and then, on a busy machine, the first connection to a new X server is
            # refused although the server runs and answers the next one.
            if self.wait_for(lambda: self.process.poll() is not None or self._application(),
                             "the application on the accessibility bus", timeout=30) is True:
                if "could not connect to display" in self.log.read_text():
                    print(f"  the application could not reach {os.environ['DISPLAY']}; again")
                    time.sleep(0.5)
                    continue
            break
        self.app = self.wait_for(self._application, "the application on the accessibility bus")
        self.window = self.wait_for(
            lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(self.process.pid), "--name", "^Penvale$"],
                                   capture_output=True, text=True).stdout.split(),
            "a window titled Penvale")[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        self.wait_for(lambda: self.focused() is not None, "keyboard focus in the window")

    def quit(self):
        """Ends the application (as logging out would) and waits for it to go."""
        self.process.terminate()
        self.process.wait(10)
        self.app = None

    def _application(self):
        if self.process.poll() is not None:
            x = "running" if self.x_server.poll() is None else f"ended ({self.x_server.returncode})"
            raise AssertionError(f"the application ended:\n{self.log.read_text()}\n"
                                 f"X server on {os.environ['DISPLAY']} {x}:\n"
                                 f"{(self.work / 'xvfb.log').read_text()}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    # Read afresh every time: a cached state would hide what the window does.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except Exception:
                continue
        return None

    # --- reading the window ------------------------------------------------------------------

    def walk(self, root=None, into_lists=False):
        """Every showing accessible below root (the whole application by default); the items
        of lists only with into_lists, since a long list costs a bus call per item."""
        stack = [root or self.app]
        while stack:
            node = stack.pop()
            try:
                yield node
                if role(node) in LISTS and not into_lists and node is not root:
                    continue
                for i in reversed(range(node.childCount)):
                    child = node.getChildAtIndex(i)
                    if child is not None and has(child, "showing"):
                        stack.append(child)
            except Exception:
                continue  # a widget that went away while it was read

    def find(self, role_name, name=None, root=None, timeout=10):
        """The first showing accessible with this role (and name: a string, or a test)."""
        def match():
            for node in self.walk(root):
                if role(node) == role_name and (name is None or _matches(name, node.name)):
                    return node
            return None
        return self.wait_for(match, f"a {role_name} {name!r}" if name else f"a {role_name}",
                             timeout=timeout)

    def exists(self, role_name, name=None, root=None):
        return any(role(n) == role_name and (name is None or _matches(name, n.name))
                   for n in self.walk(root))

    def focused(self):
        """The control with keyboard focus. Qt also marks the current tab and the current item
        of every list as focused; those, and the unnamed boxes around a focused control, are
        passed over."""
        for node in self.walk():
            if has(node, "focused") and role(node) not in PASSED_OVER and \
                    not (role(node) in ("filler", "panel") and not node.name):
                return node
        return None

    def windows(self):
        """The application's top-level windows: the main window and any dialog over it."""
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def dialog(self, timeout=10):
        """The message box or sheet shown over the window; None when none comes in time."""
        def shown():
            for window in self.windows():
                if window is not None and role(window) in ("dialog", "alert") and \
                        has(window, "showing"):
                    return window
            return None
        return self.wait_for(shown, "a dialog over the window", timeout=timeout, failing=False)

    def no_dialog(self):
        return self.dialog(timeout=0) is None

    def answer(self, key):
        """Answers the dialog over the window with a key and waits for it to close. Without a
        window manager nobody hands the keyboard back to the window: this does."""
        self.key(key)
        self.wait_for(self.no_dialog, "the dialog to close")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)

    def tab_in_front(self):
        return self.find("page tab list").name  # the tab bar is called after its current tab

    def page_in_front(self):
        """The page of the tab in front, below the tab control's stack."""
        return self.find("filler", root=self.find("layered pane"))

    def texts(self, root=None):
        """What every showing label says (its text, which may differ from its name)."""
        return [text_of(n) for n in self.walk(root) if role(n) == "label"]

    def says(self, text, root=None, timeout=10):
        """Waits for a label to say this (a string, or a test); what it says."""
        return self.wait_for(lambda: next((t for t in self.texts(root) if _matches(text, t)), None),
                             f"the window to say {text!r}", timeout=timeout)

    # --- acting ------------------------------------------------------------------------------

    def key(self, *keys):
        """Presses keys one after another (xdotool names: Tab, Return, ctrl+Tab, space)."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "80", *keys],
                       check=True)
        time.sleep(0.25)  # the window's answer to a key goes through the bus before it is read

    def type(self, text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text],
                       check=True)
        time.sleep(0.2)

    def tab_to(self, role_name, name=None, limit=40):
        """Presses Tab until the control is focused, as a person finds a control by keyboard."""
        for _ in range(limit):
            now = self.focused()
            if now is not None and role(now) == role_name and \
                    (name is None or _matches(name, control_name(now))):
                return now
            self.key("Tab")
        raise AssertionError(f"Tab never reached the {role_name} {name!r}")

    def show_tab(self, label):
        """Brings a tab to the front as a click on its label does."""
        tabs = self.find("page tab list")
        for i in range(tabs.childCount):
            if tabs.getChildAtIndex(i).name == label:
                tabs.getChildAtIndex(i).queryAction().doAction(0)
                self.wait_for(lambda: self.tab_in_front() == label, f"the {label} tab in front")
                time.sleep(0.3)
                return
        raise AssertionError(f"no tab {label!r}")

    # --- waiting, checking, looking ----------------------------------------------------------

    def wait_for(self, condition, what, timeout=10, failing=True):
        """Polls until condition() gives something true and returns it. When time runs out it
        fails, or with failing=False returns the last answer."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value or timeout == 0:
                return value
            if time.monotonic() > deadline:
                if not failing:
                    return value
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.1)

    def expect(self, condition, message):
        """Notes a failure and goes on, so one run shows every fault it meets."""
        if not condition:
            self.failures.append(message)
            print(f"  not as expected: {message}")
        return condition

    def check(self):
        if self.failures:
            raise AssertionError("\n  ".join([f"{len(self.failures)} faults:"] + self.failures))

    def shot(self, name):
        """A screenshot of what the windows cover of the screen, kept where run() was told."""
        if Desktop.shots is None or "DISPLAY" not in os.environ:
            return
        Desktop.shots.mkdir(parents=True, exist_ok=True)
        self.shot_count += 1
        target = Desktop.shots / f"{_shot_prefix()}-{self.shot_count:02}-{name}.png"
        subprocess.run(["import", "-window", "root", "-trim", "+repage", str(target)],
                       stderr=subprocess.DEVNULL)


# --- reading one accessible ----------------------------------------------------------------------

LISTS = ("list", "table", "tree", "tree table")
PASSED_OVER = ("page tab", "list item", "frame", "dialog", "alert")


def role(node):
    return node.getRoleName()


def has(node, state):
    return node.getState().contains(getattr(pyatspi, "STATE_" + state.upper().replace(" ", "_")))


def control_name(node):
    """What a screen reader says a control is called: its name, or for a combo box (whose name
    is its current text here) the label it is labelled by."""
    if role(node) == "combo box":
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                return " ".join(relation.getTarget(i).name
                                for i in range(relation.getNTargets())).strip()
        return ""
    return node.name


def within(node, root):
    while node is not None:
        if node == root:
            return True
        node = node.parent
    return False


def text_of(node):
    """The text a label or field shows; its name where it offers no text."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return node.name
    return text.getText(0, text.characterCount)


class starting:
    """A name test: the text begins with this."""

    def __init__(self, prefix):
        self.prefix = prefix

    def __call__(self, text):
        return text.startswith(self.prefix)

    def __repr__(self):
        return f"{self.prefix!r}…"


def _matches(name, actual):
    return name(actual) if callable(name) else actual == name
