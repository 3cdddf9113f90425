"""The window by keyboard alone: where focus goes, what each control is called, what Return
does on each tab, and Ctrl+Tab from anywhere."""
import time

from desktop import Desktop, control_name, has, role, run
from peers import (PROGRAMS, DevServer, downloads, offer_release, offered_to, sample_drive,
                   settings)

TABS = ["Install", "Statistics", "History", "Backup", "Account", "Settings"]
# What a person can operate, and so must reach by Tab and hear named.
CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text",
            "password text", "list", "table", "tree", "page tab list", "slider", "spin button",
            "canvas", "image"}
VIEWS = ("text", "list", "table", "tree")  # their scrolled areas are fillers of their own


def controls(desk, root):
    """The controls on a page, with the custom ones (the heatmap) that Qt calls fillers."""
    return [n for n in desk.walk(root)
            if has(n, "focusable") and has(n, "enabled") and
            (role(n) in CONTROLS or role(n) == "filler" and role(n.parent) not in VIEWS)]


def reached(node, ring):
    """Tab reaches a control, or the group it belongs to: the segments of a picker are one stop,
    and the arrow keys move between them."""
    if node in ring:
        return True
    return role(node) == "check box" and any(other.parent == node.parent for other in ring)


def tab_ring(desk, limit=60):
    """Presses Tab until focus comes back where it started; the controls met, in order."""
    start = desk.focused()
    ring = [start]
    for _ in range(limit):
        desk.key("Tab")
        now = desk.focused()
        if now == start:
            return ring
        ring.append(now)
    raise AssertionError(f"Tab never came back to {describe(start)}")


def describe(node):
    return "nothing" if node is None else f"{role(node)} {control_name(node)!r}"


def every_control_named_in_tab_order():
    with Desktop() as desk:
        drive = sample_drive(desk)
        settings(desk, backupDestination=desk.work / "Backups", backupAutomatic="false")
        (desk.work / "Backups").mkdir()
        desk.launch(PROGRAMS["app"], PV_VOLUMES=str(drive))
        desk.shot("launched")
        first = desk.focused()
        desk.expect(role(first) == "combo box" and control_name(first) == "Target USB drive:",
                    f"after launch focus is on {describe(first)}, not the drive picker")

        for label in TABS:
            desk.show_tab(label)
            page = desk.page_in_front()
            arrived = desk.focused()
            ring = tab_ring(desk)
            desk.shot(label)
            print(f"{label}: " + ", ".join(describe(n) for n in ring))
            bar = [i for i, n in enumerate(ring) if role(n) == "page tab list"]
            first = ring[(bar[0] + 1) % len(ring)] if bar else None  # the first after the bar
            desk.expect(arrived == first, f"{label}: focus arrives on {describe(arrived)}, not "
                        f"on the tab's first control {describe(first)}")
            for node in ring:
                desk.expect(control_name(node).strip(), f"{label}: a {role(node)} has no name")
            for node in controls(desk, page):
                desk.expect(reached(node, ring), f"{label}: Tab never reaches {describe(node)}")
        desk.check()


def return_on_each_tab():
    """With an update on offer, Return does what the tab in front means, never the update;
    on a button of the banner it presses that button."""
    with Desktop() as desk:
        drive = sample_drive(desk)
        backups = desk.work / "Backups"
        backups.mkdir()
        settings(desk, backupDestination=backups, backupAutomatic="false")
        releases, archive = offer_release(desk)
        server = DevServer(desk, "--releases", str(releases))
        desk.launch(PROGRAMS["app"], PV_VOLUMES=str(drive), **offered_to(server),
                    PV_DISKUTIL=f"{PROGRAMS['fixtures']}/diskutil/fake-diskutil")
        desk.find("push button", "Update now")
        desk.shot("offered")

        def pressed(key, where):
            before = len(downloads(server, archive))
            desk.key(key)
            time.sleep(0.5)  # long enough for a download to be asked for
            desk.expect(len(downloads(server, archive)) == before,
                        f"{key} on {where} started the update")

        def returned_on(label):
            desk.show_tab(label)
            where = desk.focused()
            pressed("Return", f"{label} (focus on {describe(where)})")
            desk.shot(f"return-{label}")
            return where

        # Install: the confirmation for the chosen disk, which Escape takes back.
        returned_on("Install")
        shown = desk.dialog(timeout=5)
        desk.expect(shown is not None and "Erase & Flash" in [n.name for n in desk.walk(shown)],
                    "Return on Install does not ask to erase the chosen disk")
        desk.answer("Escape")

        for label in ("Statistics", "History"):  # no default button: Return does nothing
            returned_on(label)
            desk.expect(desk.no_dialog() and desk.tab_in_front() == label,
                        f"Return on {label} did something")

        returned_on("Backup")
        copy = backups / "Penvale" / "Penvale" / "novel.md"
        desk.expect(desk.wait_for(copy.exists, "a copy", timeout=10, failing=False),
                    "Return on Backup backed up nothing")

        returned_on("Account")  # Sign in, with nothing typed: the server answers
        desk.expect(desk.wait_for(lambda: any(line.startswith("POST /api/v1/auth/login")
                                              for line in server.requests()),
                                  "a sign-in", timeout=5, failing=False),
                    "Return in the Email field does not sign in")

        checks = len([line for line in server.requests() if "/update/check" in line])
        where = returned_on("Settings")
        if desk.expect(control_name(where) == "Check for updates now",
                       f"the Settings tab opens on {describe(where)}"):
            desk.wait_for(lambda: len([line for line in server.requests()
                                       if "/update/check" in line]) > checks,
                          "Return on Check for updates now to ask the server")

        # Focus on one of the banner's other buttons: Return presses that one.
        desk.tab_to("push button", "What's new")
        pressed("Return", "What's new")
        desk.expect(desk.dialog(timeout=5) is not None, "Return on What's new shows no notes")
        desk.shot("whats-new")
        desk.answer("Escape")
        desk.tab_to("push button", "Not now")
        pressed("Return", "Not now")
        desk.wait_for(lambda: not desk.exists("push button", "Update now"), "the banner to go")
        desk.shot("dismissed")
        desk.check()


def ctrl_tab_from_anywhere():
    """Ctrl+Tab and Ctrl+Shift+Tab change tabs wherever focus is: a drive picker, the banner."""
    with Desktop() as desk:
        drive = sample_drive(desk)
        releases, _ = offer_release(desk)
        server = DevServer(desk, "--releases", str(releases))
        desk.launch(PROGRAMS["app"], PV_VOLUMES=str(drive), **offered_to(server))
        desk.find("push button", "Update now")

        desk.show_tab("Statistics")
        desk.tab_to("combo box")
        desk.key("ctrl+Tab")
        desk.expect(desk.tab_in_front() == "History", "Ctrl+Tab from the drive picker on "
                    f"Statistics brings {desk.tab_in_front()}, not History")
        desk.show_tab("Statistics")
        desk.tab_to("combo box")
        desk.key("ctrl+shift+Tab")
        desk.expect(desk.tab_in_front() == "Install", "Ctrl+Shift+Tab from the drive picker on "
                    f"Statistics brings {desk.tab_in_front()}, not Install")

        desk.show_tab("Backup")
        desk.tab_to("push button", "Not now")
        desk.key("ctrl+Tab")
        desk.expect(desk.tab_in_front() == "Account",
                    f"Ctrl+Tab from the banner brings {desk.tab_in_front()}, not Account")
        desk.shot("from-banner")

        desk.show_tab("Settings")
        desk.key("ctrl+Tab")  # round to the first
        desk.expect(desk.tab_in_front() == "Install",
                    f"Ctrl+Tab on Settings brings {desk.tab_in_front()}, not Install")
        desk.check()


if __name__ == "__main__":
    run({case.__name__: case for case in (every_control_named_in_tab_order, return_on_each_tab,
                                          ctrl_tab_from_anywhere)})
