"""What a person does with the window from start to end, checked where it lands: the copies of a
backup, the document a restore put back, the figures on the server, the stick after a write."""
import gzip
import json
import time
from pathlib import Path

from desktop import Desktop, control_name, has, role, run, starting, text_of, within
from peers import (PROGRAMS, DevServer, SlowStick, downloads, offer_release, offered_to,
                   sample_drive, settings)

EMAIL, PASSWORD = "writer@penvale.example", "correct horse battery"
SIGN_IN_FIRST = "Sign in on the Account tab first."


def backed_up_files(drive):
    """The drive's files a backup copies: everything but its keys and statistics."""
    files = {}
    for path in sorted(drive.rglob("*")):
        relative = path.relative_to(drive).as_posix()
        if path.is_file() and not relative.startswith(".pv/") and \
                path.name not in ("stats.db", "stats.bak"):
            files[relative] = path.read_bytes()
    return files


def backup_from_the_backup_tab():
    with Desktop() as desk:
        drive = sample_drive(desk)
        backups = desk.work / "Backups"
        backups.mkdir()
        settings(desk, backupDestination=backups, backupAutomatic="false")
        desk.launch(PROGRAMS["app"], PV_VOLUMES=str(drive))
        desk.key("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        desk.wait_for(lambda: desk.tab_in_front() == "Backup", "the Backup tab")
        desk.tab_to("push button", "Back up now")
        desk.key("space")
        expected = backed_up_files(drive)
        said = desk.says(starting("Copied "), timeout=30)
        desk.shot("backed-up")

        assert said.startswith(f"Copied {len(expected)} files"), said
        copies = backups / "Penvale" / "Penvale"
        for relative, content in expected.items():
            assert (copies / relative).read_bytes() == content, f"{relative} is not copied whole"
        assert (copies / ".penvale-backup").is_file(), "no list of copies"
        assert not (copies / ".pv").exists(), "the drive's keys were copied"


def restore_confirmed_in_history():
    """An older version of a document viewed, put back after a confirmation; taken back once
    with Escape first, which changes nothing."""
    with Desktop() as desk:
        drive = sample_drive(desk)
        desk.launch(PROGRAMS["app"], PV_VOLUMES=str(drive))
        desk.key("ctrl+Tab", "ctrl+Tab")
        desk.wait_for(lambda: desk.tab_in_front() == "History", "the History tab")
        documents = desk.find("list", "Documents")
        document = drive / documents.getChildAtIndex(0).name  # the first is chosen
        before = document.read_bytes()

        versions = desk.tab_to("list", "Versions")
        count = versions.childCount
        desk.key("Down")  # the version before the newest
        desk.tab_to("push button", "View")
        desk.key("space")
        pane = desk.find("text", "Version text")
        chosen = desk.wait_for(lambda: text_of(pane), "the version's text")
        assert chosen.encode() != before, "the sample's older version is the document as it is"
        desk.shot("viewed")

        desk.tab_to("push button", "Put this version back")
        desk.key("space")
        desk.dialog()
        desk.shot("confirming")
        desk.answer("Escape")
        assert document.read_bytes() == before, "Escape changed the document"

        desk.tab_to("push button", "Put this version back")
        desk.key("space")
        desk.dialog()
        desk.answer("Return")  # its default: put it back
        desk.wait_for(lambda: desk.find("list", "Versions").childCount > count,
                      "the text it replaced kept as a version")
        desk.shot("restored")
        assert document.read_text() == chosen, "the document is not the version put back"


def sign_in(desk):
    """Types the account's email and password on the Account tab in front and signs in."""
    desk.tab_to("text", "Email")
    desk.type(EMAIL)
    desk.key("Tab")
    desk.type(PASSWORD)
    desk.key("Return")


def sign_in_and_publish(keyring):
    """Signed in on the Account tab, the drive's figures published from the Statistics tab. With
    a keyring the next start publishes with the stored session; without one the window says so
    and the session lasts as long as the application."""
    with Desktop(keyring=keyring) as desk:
        drive = sample_drive(desk)
        state = desk.work / "server.json"
        server = DevServer(desk, "--user", f"{EMAIL}:{PASSWORD}", "--state", str(state))
        environment = {"PV_VOLUMES": str(drive), "PV_SERVER": server.url}
        desk.launch(PROGRAMS["app"], **environment)
        desk.key(*["ctrl+Tab"] * 4)
        desk.wait_for(lambda: desk.tab_in_front() == "Account", "the Account tab")
        sign_in(desk)
        desk.says(starting(f"Signed in as {EMAIL}."))
        desk.shot("signed-in")
        said = desk.texts(desk.page_in_front())
        desk.expect(any("keyring" in text for text in said) != keyring,
                    f"the Account tab {'says' if keyring else 'does not say'} that there is no "
                    f"keyring: {said}")

        desk.key(*["ctrl+shift+Tab"] * 3)
        desk.wait_for(lambda: desk.tab_in_front() == "Statistics", "the Statistics tab")
        publish(desk, server)
        desk.expect(uploads(server) == 1 and published(state),
                    f"Publish sent no figures: {desk.texts()}")
        desk.shot("published")

        # The next start: publishing with the session from the keyring, or asked to sign in.
        desk.quit()
        desk.launch(PROGRAMS["app"], **environment)
        desk.key("ctrl+Tab")
        desk.wait_for(lambda: desk.tab_in_front() == "Statistics", "the Statistics tab")
        publish(desk, server)
        if keyring:
            desk.expect(uploads(server) == 2, "the next start did not publish with the stored "
                        f"session: {desk.texts()}")
        else:
            desk.says(SIGN_IN_FIRST)
        desk.check()


def maps(desk):
    """What the application has mapped: its libraries and modules among them."""
    return Path(f"/proc/{desk.process.pid}/maps").read_text()


def network_only_when_asked():
    """Started with no server, the window loads no network code on any tab; a sign-in, the first
    thing sent, loads it and says the server cannot be reached."""
    with Desktop() as desk:
        desk.launch(PROGRAMS["app"])
        desk.key(*["ctrl+Tab"] * 5)
        desk.wait_for(lambda: desk.tab_in_front() == "Settings", "the Settings tab")
        for name in ("libQt6Network", "libqt6keychain", "penvale-flasher-update.so"):
            desk.expect(name not in maps(desk), f"the window loaded {name} with no server to ask")
        desk.key("ctrl+shift+Tab")
        desk.wait_for(lambda: desk.tab_in_front() == "Account", "the Account tab")
        sign_in(desk)
        desk.says(starting("Could not reach"))
        desk.expect("libQt6Network" in maps(desk), "the sign-in did not load the network")
        desk.check()


def publish(desk, server):
    """Presses Publish and waits for the figures to arrive or the window to ask for a sign-in."""
    before = uploads(server)
    desk.tab_to("push button", "Publish")
    desk.key("space")
    desk.wait_for(lambda: uploads(server) > before or
                  SIGN_IN_FIRST in desk.texts(), "Publish to finish", timeout=20)
    time.sleep(0.5)  # the answer reaches the window after the server logged it


def uploads(server):
    return len([line for line in server.requests()
                if line.startswith("POST /api/v1/drives/") and line.endswith("/stats 200")])


def published(state):
    drives = json.loads(state.read_text() or "{}").get("drives", {})
    return any(record.get("stats") for record in drives.values())


def sign_in_and_publish_with_keyring():
    sign_in_and_publish(keyring=True)


def sign_in_and_publish_without_keyring():
    sign_in_and_publish(keyring=False)


def update_offered_while_writing():
    """While the real writer writes a slow stick, neither Return nor a click on Update now starts
    the update; the write ends with its check passed, and the offer is there again after it."""
    with Desktop() as desk:
        stick = SlowStick(desk)
        releases, archive = offer_release(desk)
        server = DevServer(desk, "--releases", str(releases))
        desk.launch(PROGRAMS["app"], **offered_to(server), **stick.environment)
        desk.find("push button", "Update now")
        desk.says(starting("1 external USB drive"))

        desk.tab_to("push button", "Install")
        desk.key("space")
        desk.dialog()
        desk.tab_to("push button", starting("Erase"))
        desk.answer("space")
        desk.says(starting("Writing…"))
        desk.shot("writing")

        where = desk.focused()  # None where it waits on the tab itself
        desk.expect(where is None or within(where, desk.page_in_front()),
                    where is not None
                    and f"focus went from Install to {role(where)} {control_name(where)!r}")
        desk.key("Return")
        time.sleep(0.5)
        desk.expect(desk.no_dialog(), "Return during the write asked something")
        desk.expect(not downloads(server, archive), "Return during the write started the update")
        if not desk.no_dialog():
            desk.answer("Escape")
        update = desk.find("push button", "Update now")
        if not desk.expect(not has(update, "sensitive"),
                           "Update now can be pressed during the write"):
            before = len(downloads(server, archive))
            update.queryAction().doAction(0)  # a click, as a mouse gives it
            time.sleep(1)
            desk.expect(len(downloads(server, archive)) == before,
                        "a click on Update now during the write started the update")
        desk.expect(any(t.startswith("Writing…") for t in desk.texts()),
                    "the write was over before the update could be tried")
        desk.shot("tried-update")

        during = len(downloads(server, archive))
        finished = desk.dialog(timeout=120)
        desk.expect(finished is not None and
                    any(n.name == "Finished" for n in desk.walk(finished)),
                    "the write did not end with Finished")
        desk.shot("finished")
        desk.answer("Return")
        desk.says("Done — you can remove the drive.")
        image = gzip.decompress(
            Path(PROGRAMS["resources"], "images", "uefi_fat32.img.gz").read_bytes())
        desk.expect(stick.read(len(image)) == image, "the stick does not hold the image")
        desk.expect(has(desk.find("push button", "Update now"), "sensitive"),
                    "the offer is not there again after the write")
        time.sleep(1)
        desk.expect(len(downloads(server, archive)) == during,
                    "the update started by itself when the write ended")
        desk.check()


if __name__ == "__main__":
    run({case.__name__: case for case in (
        backup_from_the_backup_tab, restore_confirmed_in_history,
        sign_in_and_publish_with_keyring, sign_in_and_publish_without_keyring,
        update_offered_while_writing, network_only_when_asked)})
