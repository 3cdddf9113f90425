<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AccountModel</name>
    <message>
        <source>Signed in as %1.</source>
        <translation>Angemeldet als %1.</translation>
    </message>
    <message>
        <source>Not signed in.</source>
        <translation>Nicht angemeldet.</translation>
    </message>
    <message>
        <source>This computer has no keyring, so you will be asked to sign in again next time.</source>
        <translation>Dieser Computer hat keinen Schlüsselbund, daher werden Sie beim nächsten Mal erneut nach der Anmeldung gefragt.</translation>
    </message>
</context>
<context>
    <name>AccountTab</name>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Signing in lets you publish. Reading your own statistics does not need it.</source>
        <translation>Mit der Anmeldung können Sie veröffentlichen. Um Ihre eigene Statistik zu lesen, ist sie nicht nötig.</translation>
    </message>
</context>
<context>
    <name>Backup</name>
    <message>
        <source>what arrived did not match what was sent</source>
        <translation>was ankam, stimmte nicht mit dem Gesendeten überein</translation>
    </message>
    <message>
        <source>%1 (could not write the copy: %2)</source>
        <translation>%1 (die Kopie konnte nicht geschrieben werden: %2)</translation>
    </message>
    <message>
        <source>%1 (could not read it on the drive)</source>
        <translation>%1 (konnte auf dem Laufwerk nicht gelesen werden)</translation>
    </message>
    <message>
        <source>%1 (no longer in the folder, and not on the drive)</source>
        <translation>%1 (nicht mehr im Ordner und nicht auf dem Laufwerk)</translation>
    </message>
    <message>
        <source>no folder chosen</source>
        <translation>kein Ordner gewählt</translation>
    </message>
    <message>
        <source>cannot read the drive</source>
        <translation>das Laufwerk kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the folder is not a Penvale drive</source>
        <translation>der Ordner ist kein Penvale-Laufwerk</translation>
    </message>
    <message>
        <source> (its name holds a line break, which the list of copies cannot hold)</source>
        <translation> (sein Name enthält einen Zeilenumbruch, den die Liste der Kopien nicht aufnehmen kann)</translation>
    </message>
    <message>
        <source> (its name is not valid UTF-8, which the list of copies cannot hold)</source>
        <translation> (sein Name ist kein gültiges UTF-8, das die Liste der Kopien nicht aufnehmen kann)</translation>
    </message>
    <message>
        <source>it changed on the drive while it was copied; the next run copies it again</source>
        <translation>sie wurde auf dem Laufwerk geändert, während sie kopiert wurde; der nächste Durchlauf kopiert sie erneut</translation>
    </message>
    <message>
        <source>The drive went away during the backup; the copies made before that are proven.</source>
        <translation>Das Laufwerk wurde während der Sicherung getrennt; die Kopien, die davor entstanden, sind geprüft.</translation>
    </message>
    <message>
        <source>The list of copies held 1 entry that named no file inside the drive and its backup; it was dropped from the list.</source>
        <translation>Die Liste der Kopien enthielt 1 Eintrag, der keine Datei innerhalb des Laufwerks und seiner Sicherung bezeichnete; er wurde aus der Liste entfernt.</translation>
    </message>
    <message numerus="yes">
        <source>The list of copies held %n entries that named no file inside the drive and its backup; they were dropped from the list.</source>
        <translation>
            <numerusform>Die Liste der Kopien enthielt %n Eintrag, der keine Datei innerhalb des Laufwerks und seiner Sicherung bezeichnete; er wurde aus der Liste entfernt.</numerusform>
            <numerusform>Die Liste der Kopien enthielt %n Einträge, die keine Datei innerhalb des Laufwerks und seiner Sicherung bezeichneten; sie wurden aus der Liste entfernt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Passed over 1 link, special file or other disk on the drive: only its own files are backed up.</source>
        <translation>1 Verknüpfung, Spezialdatei oder anderer Datenträger auf dem Laufwerk übergangen: Nur seine eigenen Dateien werden gesichert.</translation>
    </message>
    <message numerus="yes">
        <source>Passed over %n links, special files or other disks on the drive: only its own files are backed up.</source>
        <translation>
            <numerusform>%n Verknüpfung, Spezialdatei oder anderer Datenträger auf dem Laufwerk übergangen: Nur seine eigenen Dateien werden gesichert.</numerusform>
            <numerusform>%n Verknüpfungen, Spezialdateien oder andere Datenträger auf dem Laufwerk übergangen: Nur seine eigenen Dateien werden gesichert.</numerusform>
        </translation>
    </message>
    <message>
        <source>The list of copies could not be read, so it was kept aside as %1 and a new one was started.</source>
        <translation>Die Liste der Kopien konnte nicht gelesen werden. Sie wurde als %1 beiseitegelegt und eine neue angefangen.</translation>
    </message>
    <message>
        <source>The list of copies could not be read or kept aside, so it was left as it was and no new one was saved.</source>
        <translation>Die Liste der Kopien konnte weder gelesen noch beiseitegelegt werden. Sie blieb, wie sie war, und keine neue wurde gespeichert.</translation>
    </message>
    <message>
        <source>The list of lost files could not be added to, so it was kept aside as %1 and a new one was started.</source>
        <translation>Die Liste der verlorenen Dateien konnte nicht ergänzt werden. Sie wurde als %1 beiseitegelegt und eine neue angefangen.</translation>
    </message>
    <message>
        <source>%1 is a link; the copies go only into a folder of their own there</source>
        <translation>%1 ist eine Verknüpfung; die Kopien kommen dort nur in einen eigenen Ordner</translation>
    </message>
    <message>
        <source>There is no folder here yet; a backup run makes it.</source>
        <translation>Hier gibt es noch keinen Ordner; eine Sicherung legt ihn an.</translation>
    </message>
    <message>
        <source>Another backup into this folder is under way; waiting for it to finish.</source>
        <translation>Eine andere Sicherung in diesen Ordner läuft gerade; es wird gewartet, bis sie fertig ist.</translation>
    </message>
    <message>
        <source>could not write the copy: %1</source>
        <translation>die Kopie konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>could not read it on the drive</source>
        <translation>konnte auf dem Laufwerk nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>BackupModel</name>
    <message>
        <source>One copy could not be verified: %1</source>
        <translation>Eine Kopie konnte nicht geprüft werden: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n copies could not be verified: %1</source>
        <translation>
            <numerusform>%n Kopie konnte nicht geprüft werden: %1</numerusform>
            <numerusform>%n Kopien konnten nicht geprüft werden: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 … and %2 more.</source>
        <translation>%1 … und %2 weitere.</translation>
    </message>
    <message>
        <source>Putting the backup back… %1 of %2 files, %3 of %4</source>
        <translation>Die Sicherung wird zurückgespielt … %1 von %2 Dateien, %3 von %4</translation>
    </message>
    <message>
        <source>No folder chosen</source>
        <translation>Kein Ordner gewählt</translation>
    </message>
    <message>
        <source>Choose a folder, or one of the services found on this computer.</source>
        <translation>Wählen Sie einen Ordner oder einen der Dienste, die auf diesem Computer gefunden wurden.</translation>
    </message>
    <message>
        <source>Ready. Press Back up now, or leave it to happen on its own.</source>
        <translation>Bereit. Drücken Sie „Jetzt sichern“ oder lassen Sie es von selbst geschehen.</translation>
    </message>
    <message>
        <source>Copying...</source>
        <translation>Kopieren …</translation>
    </message>
    <message>
        <source>Checking every copy against the drive...</source>
        <translation>Jede Kopie wird mit dem Laufwerk verglichen …</translation>
    </message>
    <message>
        <source>Put a backup back on this drive…</source>
        <translation>Eine Sicherung auf dieses Laufwerk zurückspielen …</translation>
    </message>
</context>
<context>
    <name>BackupRestore</name>
    <message>
        <source>%1 cannot be reached (%2)</source>
        <translation>%1 ist nicht erreichbar (%2)</translation>
    </message>
    <message>
        <source>%1 is a link or special file</source>
        <translation>%1 ist eine Verknüpfung oder Spezialdatei</translation>
    </message>
    <message>
        <source>%1 is a link or file where a folder belongs</source>
        <translation>%1 ist eine Verknüpfung oder Datei, wo ein Ordner hingehört</translation>
    </message>
    <message>
        <source>its folder cannot be made: %1</source>
        <translation>ihr Ordner kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>what reached the drive did not match the backup</source>
        <translation>was auf dem Laufwerk ankam, stimmte nicht mit der Sicherung überein</translation>
    </message>
    <message>
        <source>Nothing was put back: %1</source>
        <translation>Nichts wurde zurückgespielt: %1</translation>
    </message>
    <message>
        <source>Put back 1 file onto the drive, each one verified.</source>
        <translation>1 Datei auf das Laufwerk zurückgespielt und geprüft.</translation>
    </message>
    <message numerus="yes">
        <source>Put back %n files onto the drive, each one verified.</source>
        <translation>
            <numerusform>%n Datei auf das Laufwerk zurückgespielt und geprüft.</numerusform>
            <numerusform>%n Dateien auf das Laufwerk zurückgespielt, jede geprüft.</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing needed putting back.</source>
        <translation>Es musste nichts zurückgespielt werden.</translation>
    </message>
    <message>
        <source>Already on the drive as in the backup: 1 file.</source>
        <translation>Schon so auf dem Laufwerk wie in der Sicherung: 1 Datei.</translation>
    </message>
    <message numerus="yes">
        <source>Already on the drive as in the backup: %n files.</source>
        <translation>
            <numerusform>Schon so auf dem Laufwerk wie in der Sicherung: %n Datei.</numerusform>
            <numerusform>Schon so auf dem Laufwerk wie in der Sicherung: %n Dateien.</numerusform>
        </translation>
    </message>
    <message>
        <source>Kept the drive&apos;s own version of 1 file: %1.</source>
        <translation>Die Fassung des Laufwerks wurde bei 1 Datei behalten: %1.</translation>
    </message>
    <message numerus="yes">
        <source>Kept the drive&apos;s own version of %n files: %1.</source>
        <translation>
            <numerusform>Die Fassung des Laufwerks wurde bei %n Datei behalten: %1.</numerusform>
            <numerusform>Die Fassung des Laufwerks wurde bei %n Dateien behalten: %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>  DAMAGED: %1 (its copy in the backup does not match its fingerprint; not used)</source>
        <translation>  BESCHÄDIGT: %1 (ihre Kopie in der Sicherung passt nicht zu ihrem Fingerabdruck; nicht verwendet)</translation>
    </message>
    <message>
        <source>  FAILED: %1</source>
        <translation>  FEHLGESCHLAGEN: %1</translation>
    </message>
    <message>
        <source>the backup folder %1 cannot be opened (%2).</source>
        <translation>der Sicherungsordner %1 kann nicht geöffnet werden (%2).</translation>
    </message>
    <message>
        <source>the backup&apos;s list of copies cannot be read.</source>
        <translation>die Liste der Kopien der Sicherung kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 holds no backup of a drive.</source>
        <translation>%1 enthält keine Sicherung eines Laufwerks.</translation>
    </message>
    <message>
        <source>the drive cannot be opened (%1).</source>
        <translation>das Laufwerk kann nicht geöffnet werden (%1).</translation>
    </message>
    <message>
        <source>on the drive, %1 where the backup has a file.</source>
        <translation>auf dem Laufwerk: %1, wo die Sicherung eine Datei hat.</translation>
    </message>
</context>
<context>
    <name>BackupResult</name>
    <message>
        <source>Copied 1 file (%1), each one verified.</source>
        <translation>1 Datei kopiert (%1) und geprüft.</translation>
    </message>
    <message numerus="yes">
        <source>Copied %n files (%1), each one verified.</source>
        <translation>
            <numerusform>%n Datei kopiert (%1) und geprüft.</numerusform>
            <numerusform>%n Dateien kopiert (%1), jede geprüft.</numerusform>
        </translation>
    </message>
    <message>
        <source>1 file checked</source>
        <translation>1 Datei geprüft</translation>
    </message>
    <message numerus="yes">
        <source>%n files checked</source>
        <translation>
            <numerusform>%n Datei geprüft</numerusform>
            <numerusform>%n Dateien geprüft</numerusform>
        </translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing copied (%1); %2 could not be vouched for.</source>
        <translation>Nichts kopiert (%1); für %2 kann nicht gebürgt werden.</translation>
    </message>
    <message>
        <source>Already up to date (1 file checked).</source>
        <translation>Schon auf dem neuesten Stand (1 Datei geprüft).</translation>
    </message>
    <message numerus="yes">
        <source>Already up to date (%n files checked).</source>
        <translation>
            <numerusform>Schon auf dem neuesten Stand (%n Datei geprüft).</numerusform>
            <numerusform>Schon auf dem neuesten Stand (%n Dateien geprüft).</numerusform>
        </translation>
    </message>
    <message>
        <source>Backup failed: %1</source>
        <translation>Sicherung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Put back 1 damaged or missing copy.</source>
        <translation>1 beschädigte oder fehlende Kopie ersetzt.</translation>
    </message>
    <message numerus="yes">
        <source>Put back %n damaged or missing copies.</source>
        <translation>
            <numerusform>%n beschädigte oder fehlende Kopie ersetzt.</numerusform>
            <numerusform>%n beschädigte oder fehlende Kopien ersetzt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Re-checked %1, all intact.</source>
        <translation>%1 erneut geprüft, alle unversehrt.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
</context>
<context>
    <name>BackupTab</name>
    <message>
        <source>Back up your writing</source>
        <translation>Ihre Texte sichern</translation>
    </message>
    <message>
        <source>Keep a copy of your writing somewhere other than the stick. Choose a folder once and copies keep happening while this app is open.</source>
        <translation>Bewahren Sie eine Kopie Ihrer Texte an einem anderen Ort als auf dem Stick auf. Wählen Sie einmal einen Ordner, dann wird kopiert, solange diese App geöffnet ist.</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>Kopieren nach</translation>
    </message>
    <message>
        <source>c</source>
        <comment>mnemonic of Copy to</comment>
        <translation>n</translation>
    </message>
    <message>
        <source>Copies go to a folder chosen in Settings.</source>
        <translation>Die Kopien kommen in einen Ordner, der in den Einstellungen gewählt wird.</translation>
    </message>
    <message>
        <source>Copies are only ever added or updated: nothing in the folder is deleted, so a document you lose from the stick is still in the copy. Every copy is checked as it is made. Documents and version history travel; the drive&apos;s keys and statistics do not.</source>
        <translation>Kopien werden nur hinzugefügt oder aktualisiert: Im Ordner wird nichts gelöscht, ein Dokument, das Ihnen auf dem Stick verloren geht, bleibt also in der Kopie erhalten. Jede Kopie wird beim Anlegen geprüft. Dokumente und Versionsverlauf werden mitgenommen, die Schlüssel und die Statistik des Laufwerks nicht.</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Jetzt sichern</translation>
    </message>
    <message>
        <source>Check the copies</source>
        <translation>Kopien prüfen</translation>
    </message>
    <message>
        <source>Open the folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Putting back</source>
        <translation>Zurückspielen</translation>
    </message>
    <message>
        <source>Every copy is checked as it is made, by comparing a fingerprint of the file that arrived with the one that left, and older copies are re-checked a few at a time. Press Check the copies to go through all of them now.</source>
        <translation>Jede Kopie wird beim Anlegen geprüft, indem der Fingerabdruck der angekommenen Datei mit dem der abgeschickten verglichen wird, und ältere Kopien werden nach und nach erneut geprüft. Drücken Sie „Kopien prüfen“, um jetzt alle durchzugehen.</translation>
    </message>
</context>
<context>
    <name>BootModes</name>
    <message>
        <source>BIOS / Legacy</source>
        <translation>BIOS / Legacy</translation>
    </message>
    <message>
        <source>UEFI: PCs from roughly 2012 on. Turn OFF Secure Boot in firmware. If it won&apos;t boot, try the BIOS version.</source>
        <translation>UEFI: PCs ab etwa 2012. Schalten Sie Secure Boot in der Firmware AUS. Startet er nicht, versuchen Sie die BIOS-Fassung.</translation>
    </message>
    <message>
        <source>BIOS / Legacy: older PCs, or newer PCs with Legacy / CSM boot enabled in firmware.</source>
        <translation>BIOS / Legacy: ältere PCs oder neuere PCs, bei denen Legacy / CSM in der Firmware eingeschaltet ist.</translation>
    </message>
</context>
<context>
    <name>CloudClient</name>
    <message>
        <source>Could not reach %1.</source>
        <translation>%1 war nicht erreichbar.</translation>
    </message>
    <message>
        <source>nothing to send</source>
        <translation>nichts zu senden</translation>
    </message>
    <message>
        <source>Published.</source>
        <translation>Veröffentlicht.</translation>
    </message>
    <message>
        <source>Published to %1</source>
        <translation>Veröffentlicht unter %1</translation>
    </message>
</context>
<context>
    <name>CloudSync</name>
    <message>
        <source>iCloud has not uploaded 1 copy. iCloud says: %1</source>
        <translation>iCloud hat 1 Kopie nicht hochgeladen. iCloud meldet: %1</translation>
    </message>
    <message numerus="yes">
        <source>iCloud has not uploaded %n copies. iCloud says: %1</source>
        <translation>
            <numerusform>iCloud hat %n Kopie nicht hochgeladen. iCloud meldet: %1</numerusform>
            <numerusform>iCloud hat %n Kopien nicht hochgeladen. iCloud meldet: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>iCloud has not uploaded 1 copy yet. If that does not clear, check your iCloud storage: a full account refuses uploads silently.</source>
        <translation>iCloud hat 1 Kopie noch nicht hochgeladen. Wenn das so bleibt, prüfen Sie Ihren iCloud-Speicher: Ein volles Konto lehnt Uploads stillschweigend ab.</translation>
    </message>
    <message numerus="yes">
        <source>iCloud has not uploaded %n copies yet. If that does not clear, check your iCloud storage: a full account refuses uploads silently.</source>
        <translation>
            <numerusform>iCloud hat %n Kopie noch nicht hochgeladen. Wenn das so bleibt, prüfen Sie Ihren iCloud-Speicher: Ein volles Konto lehnt Uploads stillschweigend ab.</numerusform>
            <numerusform>iCloud hat %n Kopien noch nicht hochgeladen. Wenn das so bleibt, prüfen Sie Ihren iCloud-Speicher: Ein volles Konto lehnt Uploads stillschweigend ab.</numerusform>
        </translation>
    </message>
    <message>
        <source>The copies reach %1&apos;s folder and %1 uploads them. Linux does not report whether that succeeded, so check %1 itself if it matters.</source>
        <translation>Die Kopien landen im Ordner von %1, und %1 lädt sie hoch. Linux meldet nicht, ob das gelungen ist; prüfen Sie daher %1 selbst, wenn es darauf ankommt.</translation>
    </message>
    <message>
        <source>%1 is not running on this computer, so the copies are sitting in its folder rather than going anywhere. Open %1 and they will upload.</source>
        <translation>%1 läuft auf diesem Computer nicht, daher liegen die Kopien nur in seinem Ordner. Öffnen Sie %1, dann werden sie hochgeladen.</translation>
    </message>
    <message>
        <source>The disk holding your copies has only %1 free. Copies will start failing soon.</source>
        <translation>Auf dem Datenträger mit Ihren Kopien sind nur noch %1 frei. Bald werden Kopien fehlschlagen.</translation>
    </message>
</context>
<context>
    <name>DesktopPresence</name>
    <message>
        <source>Penvale Flasher is writing a USB drive</source>
        <translation>Penvale Flasher beschreibt ein USB-Laufwerk</translation>
    </message>
    <message>
        <source>Penvale Flasher is copying your writing</source>
        <translation>Penvale Flasher kopiert Ihre Texte</translation>
    </message>
</context>
<context>
    <name>DialogFolderPicker</name>
    <message>
        <source>Where should copies of your writing go?</source>
        <translation>Wohin sollen die Kopien Ihrer Texte?</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>the transfer took too long</source>
        <translation>die Übertragung dauerte zu lange</translation>
    </message>
    <message>
        <source>it was sent on to %1</source>
        <translation>sie wurde an %1 weitergeleitet</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>der Server antwortete mit %1</translation>
    </message>
    <message>
        <source>it came from %1</source>
        <translation>sie kam von %1</translation>
    </message>
</context>
<context>
    <name>DriveChoice</name>
    <message>
        <source>Plug in a Penvale drive and press Refresh.</source>
        <translation>Stecken Sie ein Penvale-Laufwerk an und drücken Sie „Aktualisieren“.</translation>
    </message>
</context>
<context>
    <name>DrivePicker</name>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>No drives found</source>
        <translation>Keine Laufwerke gefunden</translation>
    </message>
    <message>
        <source>  (not set up yet)</source>
        <translation>  (noch nicht eingerichtet)</translation>
    </message>
</context>
<context>
    <name>DriveRow</name>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>d</source>
        <comment>mnemonic of Drive</comment>
        <translation>l</translation>
    </message>
</context>
<context>
    <name>Entry</name>
    <message>
        <source>PenvaleFlasher: no display is available, so the window cannot open.
</source>
        <translation>PenvaleFlasher: Es ist keine Anzeige verfügbar, daher kann sich das Fenster nicht öffnen.
</translation>
    </message>
    <message>
        <source>Usage: PenvaleFlasher [MODE]

Without a mode, PenvaleFlasher opens its window.

Modes:
  --shot DIR [--drive PATH] [SHOT...]
      Render the six tabs to DIR/SHOT.png and exit. --drive shows the drive at
      PATH; naming shots (mac-install, mac-stats, mac-history, mac-backup,
      mac-account, mac-settings) renders only those.
  --backup-run VOLUME DEST [--verify]
      Back the drive at VOLUME up into DEST/Penvale/NAME and exit; --verify
      re-reads every copy. Exit status 1 when something failed or stayed
      unverified.
  --backup-check FOLDER
      Report on a backup destination and exit.
  --backup-restore FOLDER VOLUME
      Put the backup in FOLDER (a DEST/Penvale/NAME folder) back onto the drive
      at VOLUME and exit; nothing on the drive is replaced. Exit status 1 when a
      file could not be put back.
  --check-update
      Ask the update server for a newer release and exit.
  --fetch-update
      Also download and verify it.
  --help
      Print this help and exit.
  --version
      Print the name and version and exit.

Environment:
  PV_SERVER          base address of the account and update server; set but
                     empty means no server
  PV_VOLUMES         colon-separated folders that replace the mounted volumes
                     in which drives are looked for; set but empty means none
  PV_UPDATE_CHANNEL  the release channel of the update check (default stable)
  PV_VERSION         the version reported to the update check
  PV_UPDATE_PUBKEY   the Ed25519 key (64 hex digits) releases are checked with
  PV_RESOURCES       the folder holding pv-writer and images/
  PV_ELEVATE         a program used in place of pkexec to start the writer
                     with administrator rights (PV_ELEVATE TOOL IMAGE DEVICE)
  PV_DISKUTIL        a disk utility whose property lists replace lsblk&apos;s answer
</source>
        <translation>Aufruf: PenvaleFlasher [BETRIEBSART]

Ohne Betriebsart öffnet PenvaleFlasher sein Fenster.

Betriebsarten:
  --shot DIR [--drive PATH] [SHOT...]
      Die sechs Reiter nach DIR/SHOT.png zeichnen und beenden. --drive zeigt das
      Laufwerk unter PATH; benannte Bilder (mac-install, mac-stats, mac-history,
      mac-backup, mac-account, mac-settings) werden als einzige gezeichnet.
  --backup-run VOLUME DEST [--verify]
      Das Laufwerk unter VOLUME nach DEST/Penvale/NAME sichern und beenden;
      --verify liest jede Kopie erneut. Status 1, wenn etwas fehlschlug oder
      ungeprüft blieb.
  --backup-check FOLDER
      Über ein Sicherungsziel berichten und beenden.
  --backup-restore FOLDER VOLUME
      Die Sicherung in FOLDER (ein Ordner DEST/Penvale/NAME) auf das Laufwerk
      unter VOLUME zurückspielen und beenden; auf dem Laufwerk wird nichts
      ersetzt. Status 1, wenn eine Datei nicht zurückgespielt werden konnte.
  --check-update
      Den Update-Server nach einer neueren Version fragen und beenden.
  --fetch-update
      Sie außerdem laden und prüfen.
  --help
      Diese Hilfe ausgeben und beenden.
  --version
      Name und Version ausgeben und beenden.

Umgebung:
  PV_SERVER          Basisadresse des Konto- und Update-Servers; gesetzt, aber
                     leer heißt: kein Server
  PV_VOLUMES         durch Doppelpunkte getrennte Ordner, die an die Stelle der
                     eingehängten Datenträger treten, auf denen Laufwerke gesucht
                     werden; gesetzt, aber leer heißt: keine
  PV_UPDATE_CHANNEL  der Kanal der Update-Suche (Vorgabe stable)
  PV_VERSION         die Version, die der Update-Suche gemeldet wird
  PV_UPDATE_PUBKEY   der Ed25519-Schlüssel (64 Hexziffern), mit dem Versionen
                     geprüft werden
  PV_RESOURCES       der Ordner mit pv-writer und images/
  PV_ELEVATE         ein Programm, das statt pkexec das Schreibprogramm mit
                     Administratorrechten startet (PV_ELEVATE TOOL IMAGE DEVICE)
  PV_DISKUTIL        ein Laufwerksprogramm, dessen Eigenschaftslisten die Antwort
                     von lsblk ersetzen
</translation>
    </message>
    <message>
        <source>PenvaleFlasher: %1 takes 1 operand; &quot;%2&quot; is one too many.
</source>
        <translation>PenvaleFlasher: %1 nimmt 1 Operanden; „%2“ ist einer zu viel.
</translation>
    </message>
    <message numerus="yes">
        <source>PenvaleFlasher: %1 takes %n operands; &quot;%2&quot; is one too many.
</source>
        <translation>
            <numerusform>PenvaleFlasher: %1 nimmt %n Operanden; „%2“ ist einer zu viel.
</numerusform>
            <numerusform>PenvaleFlasher: %1 nimmt %n Operanden; „%2“ ist einer zu viel.
</numerusform>
        </translation>
    </message>
    <message>
        <source>Modes that need no display:
  --backup-run VOLUME FOLDER [--verify]   copy new writing from a drive into FOLDER
  --backup-check FOLDER                   report on a backup folder
  --backup-restore FOLDER VOLUME          put a backup back onto a drive
  --check-update | --fetch-update         look for an update, or fetch it
  --shot FOLDER [--drive PATH] [NAME...]  render the tabs to PNG files
PenvaleFlasher --help tells more.
</source>
        <translation>Betriebsarten, die keine Anzeige brauchen:
  --backup-run VOLUME FOLDER [--verify]   neue Texte von einem Laufwerk nach FOLDER kopieren
  --backup-check FOLDER                   über einen Sicherungsordner berichten
  --backup-restore FOLDER VOLUME          eine Sicherung auf ein Laufwerk zurückspielen
  --check-update | --fetch-update         nach einem Update suchen oder es laden
  --shot FOLDER [--drive PATH] [NAME...]  die Reiter als PNG-Dateien zeichnen
PenvaleFlasher --help sagt mehr.
</translation>
    </message>
</context>
<context>
    <name>FSChoices</name>
    <message>
        <source>FAT32: most compatible everywhere; single files limited to 4 GB (fine for documents).</source>
        <translation>FAT32: überall am besten lesbar; einzelne Dateien höchstens 4 GB (reicht für Dokumente).</translation>
    </message>
    <message>
        <source>exFAT: best for cards larger than 32 GB; read/write on Windows and Linux.</source>
        <translation>exFAT: am besten für Karten über 32 GB; Lesen und Schreiben unter Windows und Linux.</translation>
    </message>
</context>
<context>
    <name>FlashModel</name>
    <message>
        <source>Install failed</source>
        <translation>Installation fehlgeschlagen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message numerus="yes">
        <source>%n external USB drive(s) found.</source>
        <translation>
            <numerusform>%n externes USB-Laufwerk gefunden.</numerusform>
            <numerusform>%n externe USB-Laufwerke gefunden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n external USB drive(s) found, %1 empty hidden.</source>
        <translation>
            <numerusform>%n externes USB-Laufwerk gefunden, %1 leere ausgeblendet.</numerusform>
            <numerusform>%n externe USB-Laufwerke gefunden, %1 leere ausgeblendet.</numerusform>
        </translation>
    </message>
    <message>
        <source>No USB drives found.</source>
        <translation>Keine USB-Laufwerke gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>%n empty drive(s) hidden — click Show all.</source>
        <translation>
            <numerusform>%n leeres Laufwerk ausgeblendet – klicken Sie auf „Alle zeigen“.</numerusform>
            <numerusform>%n leere Laufwerke ausgeblendet – klicken Sie auf „Alle zeigen“.</numerusform>
        </translation>
    </message>
    <message>
        <source>Select a USB drive first.</source>
        <translation>Wählen Sie zuerst ein USB-Laufwerk.</translation>
    </message>
    <message>
        <source>This will ERASE everything on:

    %1

and write Penvale (%2, %3).

Continue?</source>
        <translation>Damit wird alles GELÖSCHT auf:

    %1

und Penvale geschrieben (%2, %3).

Fortfahren?</translation>
    </message>
    <message>
        <source>Confirm erase</source>
        <translation>Löschen bestätigen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Erase &amp; Flash</source>
        <translation>Löschen und schreiben</translation>
    </message>
    <message>
        <source>Bundled image &apos;%1&apos; is missing from this app.</source>
        <translation>Das mitgelieferte Abbild „%1“ fehlt in dieser App.</translation>
    </message>
    <message>
        <source>The privileged writer is missing from this app.</source>
        <translation>Das Schreibprogramm mit Administratorrechten fehlt in dieser App.</translation>
    </message>
    <message>
        <source>Unmounting volumes…</source>
        <translation>Datenträger werden ausgehängt …</translation>
    </message>
    <message>
        <source>Checking the drive…</source>
        <translation>Das Laufwerk wird geprüft …</translation>
    </message>
    <message>
        <source>Writing… %1 MB</source>
        <translation>Schreiben … %1 MB</translation>
    </message>
    <message>
        <source>Checking what was written… %1 MB</source>
        <translation>Das Geschriebene wird geprüft … %1 MB</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Failed: could not get administrator privileges.</source>
        <translation>Fehlgeschlagen: Administratorrechte wurden nicht erteilt.</translation>
    </message>
    <message>
        <source>Linux denied administrator privileges, so the drive can&apos;t be written.

Try again and enter an administrator password.</source>
        <translation>Linux hat die Administratorrechte verweigert, daher kann das Laufwerk nicht beschrieben werden.

Versuchen Sie es erneut und geben Sie ein Administratorpasswort ein.</translation>
    </message>
    <message>
        <source>Done — you can remove the drive.</source>
        <translation>Fertig – Sie können das Laufwerk abziehen.</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Penvale was written successfully.

Boot the target machine from this USB.</source>
        <translation>Penvale wurde erfolgreich geschrieben.

Starten Sie den Zielrechner von diesem USB-Laufwerk.</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>the write did not complete.</source>
        <translation>das Schreiben wurde nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>Linux denied writing to the drive.

• If it&apos;s an SD card, slide the write-protect (lock) switch on the side OFF.
• Unmount the drive in the Disks utility and try again.

(%1)</source>
        <translation>Linux hat das Schreiben auf das Laufwerk verweigert.

• Bei einer SD-Karte schieben Sie den Schreibschutzschalter an der Seite auf AUS.
• Hängen Sie das Laufwerk im Programm „Laufwerke“ aus und versuchen Sie es erneut.

(%1)</translation>
    </message>
    <message>
        <source>%1

Make sure the drive is plugged in and not write-protected, then try again.</source>
        <translation>%1

Achten Sie darauf, dass das Laufwerk eingesteckt und nicht schreibgeschützt ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The write did not complete.</source>
        <translation>Das Schreiben wurde nicht abgeschlossen.</translation>
    </message>
</context>
<context>
    <name>HeadlessBackup</name>
    <message>
        <source>  UNVERIFIED: %1</source>
        <translation>  UNGEPRÜFT: %1</translation>
    </message>
    <message>
        <source>  WARNING: %1</source>
        <translation>  WARNUNG: %1</translation>
    </message>
    <message>
        <source>  NOTE: %1</source>
        <translation>  HINWEIS: %1</translation>
    </message>
    <message>
        <source>into: %1</source>
        <translation>nach: %1</translation>
    </message>
    <message>
        <source>onto: %1</source>
        <translation>auf: %1</translation>
    </message>
    <message>
        <source>folder:  %1</source>
        <translation>Ordner:  %1</translation>
    </message>
    <message>
        <source>service: %1</source>
        <translation>Dienst:  %1</translation>
    </message>
    <message>
        <source>(none, or its client is not running)</source>
        <translation>(keiner, oder sein Programm läuft nicht)</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
</context>
<context>
    <name>Heatmap</name>
    <message>
        <source>Heatmap</source>
        <translation>Kalender der Schreibtage</translation>
    </message>
    <message>
        <source>1 day shown, from %1 to %2; written on %3 of them; the most words in a day: %4.</source>
        <translation>1 Tag gezeigt, von %1 bis %2; an %3 davon geschrieben; die meisten Wörter an einem Tag: %4.</translation>
    </message>
    <message numerus="yes">
        <source>%n days shown, from %1 to %2; written on %3 of them; the most words in a day: %4.</source>
        <translation>
            <numerusform>%n Tag gezeigt, von %1 bis %2; an %3 davon geschrieben; die meisten Wörter an einem Tag: %4.</numerusform>
            <numerusform>%n Tage gezeigt, von %1 bis %2; an %3 davon geschrieben; die meisten Wörter an einem Tag: %4.</numerusform>
        </translation>
    </message>
    <message>
        <source>ddd d MMM yyyy</source>
        <comment>date format</comment>
        <translation>ddd d. MMM yyyy</translation>
    </message>
    <message>
        <source>%1: 1 word</source>
        <translation>%1: 1 Wort</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n words</source>
        <translation>
            <numerusform>%1: %n Wort</numerusform>
            <numerusform>%1: %n Wörter</numerusform>
        </translation>
    </message>
    <message>
        <source>No writing days recorded yet.</source>
        <translation>Noch keine Schreibtage erfasst.</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>1 version.</source>
        <translation>1 Version.</translation>
    </message>
    <message numerus="yes">
        <source>%n versions.</source>
        <translation>
            <numerusform>%n Version.</numerusform>
            <numerusform>%n Versionen.</numerusform>
        </translation>
    </message>
    <message>
        <source>1 line differ from the document on the drive now.</source>
        <translation>1 Zeile weicht vom jetzigen Dokument auf dem Laufwerk ab.</translation>
    </message>
    <message numerus="yes">
        <source>%n lines differ from the document on the drive now.</source>
        <translation>
            <numerusform>%n Zeile weicht vom jetzigen Dokument auf dem Laufwerk ab.</numerusform>
            <numerusform>%n Zeilen weichen vom jetzigen Dokument auf dem Laufwerk ab.</numerusform>
        </translation>
    </message>
    <message>
        <source>This version and the document on the drive now are too long to compare.</source>
        <translation>Diese Version und das jetzige Dokument auf dem Laufwerk sind zu lang für einen Vergleich.</translation>
    </message>
    <message>
        <source>This version is identical to the document on the drive now.</source>
        <translation>Diese Version gleicht dem jetzigen Dokument auf dem Laufwerk.</translation>
    </message>
    <message>
        <source>Restored. Eject the drive before unplugging it.</source>
        <translation>Wiederhergestellt. Werfen Sie das Laufwerk aus, bevor Sie es abziehen.</translation>
    </message>
    <message>
        <source>Could not restore: %1</source>
        <translation>Wiederherstellen nicht möglich: %1</translation>
    </message>
    <message>
        <source>This version is longer than 4 MiB, too long to show or compare here.</source>
        <translation>Diese Version ist länger als 4 MiB, zu lang, um sie hier zu zeigen oder zu vergleichen.</translation>
    </message>
    <message>
        <source>No snapshot history on this drive yet. Save a named document on the deck and it will start keeping one.</source>
        <translation>Auf diesem Laufwerk gibt es noch keinen Versionsverlauf. Speichern Sie auf dem Gerät ein Dokument mit Namen, dann beginnt es, einen zu führen.</translation>
    </message>
</context>
<context>
    <name>HistoryTab</name>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>Versions</source>
        <translation>Versionen</translation>
    </message>
    <message>
        <source>v</source>
        <comment>mnemonic of Versions</comment>
        <translation>r</translation>
    </message>
    <message>
        <source>d</source>
        <comment>mnemonic of Documents</comment>
        <translation>d</translation>
    </message>
    <message>
        <source>Version text</source>
        <translation>Text der Version</translation>
    </message>
    <message>
        <source>Comparison</source>
        <translation>Vergleich</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansehen</translation>
    </message>
    <message>
        <source>Compare with now</source>
        <translation>Mit jetzt vergleichen</translation>
    </message>
    <message>
        <source>saved point</source>
        <translation>Sicherungspunkt</translation>
    </message>
    <message>
        <source>changed elsewhere</source>
        <translation>anderswo geändert</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>Restore a version</source>
        <translation>Eine Version wiederherstellen</translation>
    </message>
    <message>
        <source>What is on the drive now is kept as a version, so this can be undone.</source>
        <translation>Was jetzt auf dem Laufwerk ist, wird als Version aufbewahrt; das lässt sich also rückgängig machen.</translation>
    </message>
    <message>
        <source>Put this version back</source>
        <translation>Diese Version zurückholen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>InstallTab</name>
    <message>
        <source>%1 KB/s</source>
        <translation>%1 KB/s</translation>
    </message>
    <message>
        <source>%1 MB/s</source>
        <translation>%1 MB/s</translation>
    </message>
    <message>
        <source>Target USB drive</source>
        <translation>Ziel-USB-Laufwerk</translation>
    </message>
    <message>
        <source>Target USB drive:</source>
        <translation>Ziel-USB-Laufwerk:</translation>
    </message>
    <message>
        <source>d</source>
        <comment>mnemonic of Target USB drive:</comment>
        <translation>z</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Boot mode</source>
        <translation>Startmodus</translation>
    </message>
    <message>
        <source>Filesystem</source>
        <translation>Dateisystem</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>%1 · less than a minute left</source>
        <translation>%1 · weniger als eine Minute übrig</translation>
    </message>
    <message>
        <source>%1 · about %2 min left</source>
        <translation>%1 · etwa %2 min übrig</translation>
    </message>
    <message>
        <source>%1 · about %2 h %3 min left</source>
        <translation>%1 · etwa %2 h %3 min übrig</translation>
    </message>
    <message>
        <source>Hide empty</source>
        <translation>Leere ausblenden</translation>
    </message>
    <message>
        <source>Show all (%1)</source>
        <translation>Alle zeigen (%1)</translation>
    </message>
    <message>
        <source>Install Penvale to a USB drive</source>
        <translation>Penvale auf ein USB-Laufwerk installieren</translation>
    </message>
    <message>
        <source>No USB drives found</source>
        <translation>Keine USB-Laufwerke gefunden</translation>
    </message>
    <message>
        <source>Everything on the selected drive will be erased.</source>
        <translation>Alles auf dem gewählten Laufwerk wird gelöscht.</translation>
    </message>
</context>
<context>
    <name>Modules</name>
    <message>
        <source>PenvaleFlasher: %1 is missing from this installation.
</source>
        <translation>PenvaleFlasher: %1 fehlt in dieser Installation.
</translation>
    </message>
    <message>
        <source>PenvaleFlasher: cannot load %1: %2
</source>
        <translation>PenvaleFlasher: %1 kann nicht geladen werden: %2
</translation>
    </message>
</context>
<context>
    <name>PutBackDialog</name>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 — %2, last copied %3</source>
        <translation>%1 – %2, zuletzt kopiert %3</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>Sicherungen</translation>
    </message>
    <message>
        <source>Put a backup back</source>
        <translation>Eine Sicherung zurückspielen</translation>
    </message>
    <message>
        <source>Choose the backup to put onto this drive. Nothing on the drive is replaced or deleted: a file it already has is kept as it is.</source>
        <translation>Wählen Sie die Sicherung, die auf dieses Laufwerk soll. Auf dem Laufwerk wird nichts ersetzt oder gelöscht: Eine Datei, die es schon hat, bleibt, wie sie ist.</translation>
    </message>
    <message>
        <source>Put back</source>
        <translation>Zurückspielen</translation>
    </message>
</context>
<context>
    <name>PvError</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>bad argument</source>
        <translation>ungültiges Argument</translation>
    </message>
    <message>
        <source>could not read or write the drive</source>
        <translation>das Laufwerk konnte nicht gelesen oder beschrieben werden</translation>
    </message>
    <message>
        <source>not a Penvale drive</source>
        <translation>kein Penvale-Laufwerk</translation>
    </message>
    <message>
        <source>no statistics have been written yet</source>
        <translation>es wurde noch keine Statistik geschrieben</translation>
    </message>
    <message>
        <source>the statistics database could not be read</source>
        <translation>die Statistikdatenbank konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>this drive already has a key</source>
        <translation>dieses Laufwerk hat schon einen Schlüssel</translation>
    </message>
    <message>
        <source>the system random number generator failed</source>
        <translation>der Zufallszahlengenerator des Systems hat versagt</translation>
    </message>
    <message>
        <source>buffer too small</source>
        <translation>Puffer zu klein</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>SettingsModel</name>
    <message>
        <source>Downloading version %1... %2%</source>
        <translation>Version %1 wird geladen … %2 %</translation>
    </message>
    <message>
        <source>Updated to version %1.</source>
        <translation>Auf Version %1 aktualisiert.</translation>
    </message>
    <message>
        <source>Not checked yet.</source>
        <translation>Noch nicht nachgesehen.</translation>
    </message>
    <message>
        <source>Last checked %1.</source>
        <translation>Zuletzt nachgesehen: %1.</translation>
    </message>
    <message>
        <source>Version %1 is available.</source>
        <translation>Version %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Asking the server...</source>
        <translation>Der Server wird gefragt …</translation>
    </message>
    <message>
        <source>You have the newest version.</source>
        <translation>Sie haben die neueste Version.</translation>
    </message>
    <message>
        <source>Skipped. This version will not be mentioned again; the next one will.</source>
        <translation>Übersprungen. Diese Version wird nicht mehr erwähnt, die nächste schon.</translation>
    </message>
    <message>
        <source>Checking what arrived...</source>
        <translation>Das Angekommene wird geprüft …</translation>
    </message>
    <message>
        <source>Version %1 is ready. It will be installed when the work in progress ends.</source>
        <translation>Version %1 ist bereit. Sie wird installiert, wenn die laufende Arbeit endet.</translation>
    </message>
    <message>
        <source>Replacing the app and restarting...</source>
        <translation>Die App wird ersetzt und neu gestartet …</translation>
    </message>
</context>
<context>
    <name>SettingsTab</name>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Everything that stays set. The buttons that do something live on their own tabs; what they do it to is chosen here.</source>
        <translation>Alles, was eingestellt bleibt. Die Knöpfe, die etwas tun, sind auf ihren eigenen Reitern; womit sie es tun, wird hier gewählt.</translation>
    </message>
    <message>
        <source>Keeping this app up to date</source>
        <translation>Diese App aktuell halten</translation>
    </message>
    <message>
        <source>Check for updates now</source>
        <translation>Jetzt nach Updates suchen</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Checks once a day, in the background, and says nothing at all if it cannot reach the server. Finding an update never installs it: you are asked first, every time.</source>
        <translation>Sucht einmal am Tag im Hintergrund und sagt gar nichts, wenn der Server nicht erreichbar ist. Ein gefundenes Update wird nie von selbst installiert: Sie werden jedes Mal vorher gefragt.</translation>
    </message>
    <message>
        <source>Backing up your writing</source>
        <translation>Ihre Texte sichern</translation>
    </message>
    <message>
        <source>Backup folder</source>
        <translation>Sicherungsordner</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Wählen …</translation>
    </message>
    <message>
        <source>Copy new writing automatically, while this app is open</source>
        <translation>Neue Texte automatisch kopieren, solange diese App geöffnet ist</translation>
    </message>
    <message>
        <source>No cloud folders found. Install Dropbox, OneDrive, Google Drive, iCloud or Box and their folder appears here; any folder works meanwhile.</source>
        <translation>Keine Cloud-Ordner gefunden. Installieren Sie Dropbox, OneDrive, Google Drive, iCloud oder Box, dann erscheint ihr Ordner hier; bis dahin geht jeder Ordner.</translation>
    </message>
    <message>
        <source>Found on this computer</source>
        <translation>Auf diesem Computer gefunden</translation>
    </message>
    <message>
        <source>Found on this computer  -  not installed: %1</source>
        <translation>Auf diesem Computer gefunden  -  nicht installiert: %1</translation>
    </message>
    <message>
        <source>This is version %1.</source>
        <translation>Dies ist Version %1.</translation>
    </message>
</context>
<context>
    <name>StatsModel</name>
    <message>
        <source>Read from %1, record %2.</source>
        <translation>Gelesen aus %1, Datensatz %2.</translation>
    </message>
    <message>
        <source>Recovered from the backup copy after an interrupted write.</source>
        <translation>Nach einem unterbrochenen Schreiben aus der Sicherungskopie wiederhergestellt.</translation>
    </message>
    <message>
        <source>This drive has no statistics yet. Boot it and write something.</source>
        <translation>Dieses Laufwerk hat noch keine Statistik. Starten Sie davon und schreiben Sie etwas.</translation>
    </message>
    <message>
        <source>The statistics on this drive could not be read.

Penvale has stopped writing to them rather than overwrite what is there, so nothing is lost yet. Do not delete stats.db or stats.bak.</source>
        <translation>Die Statistik auf diesem Laufwerk konnte nicht gelesen werden.

Penvale schreibt nicht mehr hinein, statt das Vorhandene zu überschreiben; noch ist also nichts verloren. Löschen Sie stats.db und stats.bak nicht.</translation>
    </message>
    <message>
        <source>Sign in on the Account tab first.</source>
        <translation>Melden Sie sich zuerst auf dem Reiter „Konto“ an.</translation>
    </message>
    <message>
        <source>That drive belongs to another account.</source>
        <translation>Dieses Laufwerk gehört zu einem anderen Konto.</translation>
    </message>
</context>
<context>
    <name>StatsTab</name>
    <message>
        <source>Writing sessions</source>
        <translation>Schreibsitzungen</translation>
    </message>
    <message>
        <source>Time writing</source>
        <translation>Schreibzeit</translation>
    </message>
    <message>
        <source>Longest session</source>
        <translation>Längste Sitzung</translation>
    </message>
    <message>
        <source>Words typed</source>
        <translation>Getippte Wörter</translation>
    </message>
    <message>
        <source>Characters typed</source>
        <translation>Getippte Zeichen</translation>
    </message>
    <message>
        <source>Pages written</source>
        <translation>Geschriebene Seiten</translation>
    </message>
    <message>
        <source>Documents saved</source>
        <translation>Gespeicherte Dokumente</translation>
    </message>
    <message>
        <source>Days written on</source>
        <translation>Schreibtage</translation>
    </message>
    <message>
        <source>Current streak</source>
        <translation>Aktuelle Serie</translation>
    </message>
    <message>
        <source>Best streak</source>
        <translation>Beste Serie</translation>
    </message>
    <message>
        <source>Publish</source>
        <translation>Veröffentlichen</translation>
    </message>
    <message>
        <source>%1h %2m</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1m %2s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 Tag</translation>
    </message>
    <message numerus="yes">
        <source>%n days</source>
        <translation>
            <numerusform>%n Tag</numerusform>
            <numerusform>%n Tage</numerusform>
        </translation>
    </message>
    <message>
        <source>Your writing</source>
        <translation>Ihr Schreiben</translation>
    </message>
</context>
<context>
    <name>Tabs</name>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>i</source>
        <comment>mnemonic of Install</comment>
        <translation>i</translation>
    </message>
    <message>
        <source>s</source>
        <comment>mnemonic of Statistics</comment>
        <translation>s</translation>
    </message>
    <message>
        <source>h</source>
        <comment>mnemonic of History</comment>
        <translation>v</translation>
    </message>
    <message>
        <source>b</source>
        <comment>mnemonic of Backup</comment>
        <translation>c</translation>
    </message>
    <message>
        <source>a</source>
        <comment>mnemonic of Account</comment>
        <translation>k</translation>
    </message>
    <message>
        <source>t</source>
        <comment>mnemonic of Settings</comment>
        <translation>e</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Version %1 is available.</source>
        <translation>Version %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>This one fixes something that matters. It can be put off, but please don&apos;t.</source>
        <translation>Diese Version behebt etwas Wichtiges. Sie lässt sich aufschieben, aber bitte tun Sie es nicht.</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>What&apos;s new</source>
        <translation>Was ist neu</translation>
    </message>
    <message>
        <source>Skip this version</source>
        <translation>Diese Version überspringen</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Nicht jetzt</translation>
    </message>
</context>
<context>
    <name>UpdateCommand</name>
    <message>
        <source>platform: %1</source>
        <translation>Plattform: %1</translation>
    </message>
    <message>
        <source>channel:  %1</source>
        <translation>Kanal:     %1</translation>
    </message>
    <message>
        <source>version:  %1</source>
        <translation>Version:   %1</translation>
    </message>
    <message>
        <source>server:   %1</source>
        <translation>Server:    %1</translation>
    </message>
    <message>
        <source>key:      %1...</source>
        <translation>Schlüssel: %1...</translation>
    </message>
    <message>
        <source>key:      %1...  (PLACEHOLDER, nothing will verify)</source>
        <translation>Schlüssel: %1...  (PLATZHALTER, nichts lässt sich prüfen)</translation>
    </message>
    <message>
        <source>
update available: %1  (mandatory)</source>
        <translation>
Update verfügbar: %1  (dringend)</translation>
    </message>
    <message>
        <source>
update available: %1</source>
        <translation>
Update verfügbar: %1</translation>
    </message>
    <message>
        <source>url:      %1</source>
        <translation>Adresse:   %1</translation>
    </message>
    <message>
        <source>size:     %1 bytes</source>
        <translation>Größe:     %1 Byte</translation>
    </message>
    <message>
        <source>sha256:   %1</source>
        <translation>SHA-256:   %1</translation>
    </message>
    <message>
        <source>
up to date</source>
        <translation>
auf dem neuesten Stand</translation>
    </message>
    <message>
        <source>
fetching and verifying...</source>
        <translation>
wird geladen und geprüft ...</translation>
    </message>
    <message>
        <source>REFUSED: %1</source>
        <translation>ABGELEHNT: %1</translation>
    </message>
    <message>
        <source>verified: %1</source>
        <translation>geprüft: %1</translation>
    </message>
    <message>
        <source>size, SHA-256 and Ed25519 signature all passed.</source>
        <translation>Größe, SHA-256 und Ed25519-Signatur sind alle in Ordnung.</translation>
    </message>
</context>
<context>
    <name>UpdateNotes</name>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>What&apos;s new in %1</source>
        <translation>Was ist neu in %1</translation>
    </message>
    <message>
        <source>No notes were published for this version.</source>
        <translation>Zu dieser Version wurden keine Hinweise veröffentlicht.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>This build has no update signing key stamped into it, so a download cannot be checked and will not be run. Get a release build.</source>
        <translation>In diesen Build ist kein Signaturschlüssel für Updates eingetragen, daher kann ein Download nicht geprüft werden und wird nicht ausgeführt. Besorgen Sie sich einen Release-Build.</translation>
    </message>
    <message>
        <source>The download did not finish, and what had arrived was deleted.</source>
        <translation>Der Download wurde nicht fertig; was angekommen war, wurde gelöscht.</translation>
    </message>
    <message>
        <source>The download folder %1 cannot be used: it must be a folder of yours that only you can open. Nothing was downloaded.</source>
        <translation>Der Download-Ordner %1 kann nicht verwendet werden: Er muss Ihnen gehören und darf nur von Ihnen geöffnet werden können. Es wurde nichts geladen.</translation>
    </message>
    <message>
        <source>The download was not the size it was supposed to be, so it was deleted.</source>
        <translation>Der Download hatte nicht die angekündigte Größe und wurde deshalb gelöscht.</translation>
    </message>
    <message>
        <source>That download is not the release it claims to be: its fingerprint or its signature did not match. It has been deleted and nothing was installed. If this keeps happening, download the app again from the website.</source>
        <translation>Dieser Download ist nicht die Version, die er zu sein vorgibt: Sein Fingerabdruck oder seine Signatur stimmte nicht. Er wurde gelöscht, und nichts wurde installiert. Wenn das wieder passiert, laden Sie die App erneut von der Website.</translation>
    </message>
    <message>
        <source>This copy is not running from an app bundle, so it cannot replace itself.</source>
        <translation>Diese Kopie läuft nicht aus einem App-Paket und kann sich daher nicht selbst ersetzen.</translation>
    </message>
    <message>
        <source>Nothing was changed: this app&apos;s folder (%1) is one you cannot change, so it cannot replace itself. The verified download has been shown in the file manager: unpack it in the app&apos;s place as a user who may change that folder, or use your system&apos;s own updates.</source>
        <translation>Nichts wurde geändert: Den Ordner dieser App (%1) dürfen Sie nicht ändern, daher kann sie sich nicht selbst ersetzen. Der geprüfte Download wird in der Dateiverwaltung gezeigt: Entpacken Sie ihn an der Stelle der App als ein Benutzer, der diesen Ordner ändern darf, oder nutzen Sie die Updates Ihres Systems.</translation>
    </message>
    <message>
        <source>The update could not be unpacked, so nothing was changed.</source>
        <translation>Das Update konnte nicht entpackt werden, daher wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The unpacked app failed its signature check, so nothing was changed.</source>
        <translation>Die entpackte App hat die Signaturprüfung nicht bestanden, daher wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The unpacked app is signed by a different developer than the one running, so nothing was changed.</source>
        <translation>Die entpackte App ist von einem anderen Entwickler signiert als die laufende, daher wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The app could not be replaced (%1). Nothing was changed: the copy you are running is untouched.</source>
        <translation>Die App konnte nicht ersetzt werden (%1). Nichts wurde geändert: Die laufende Kopie ist unberührt.</translation>
    </message>
    <message>
        <source>Could not reach the update server. That is usually the connection, not this app.</source>
        <translation>Der Update-Server war nicht erreichbar. Meist liegt das an der Verbindung, nicht an dieser App.</translation>
    </message>
    <message>
        <source>The update server&apos;s answer did not make sense, so nothing was downloaded.</source>
        <translation>Die Antwort des Update-Servers ergab keinen Sinn, daher wurde nichts geladen.</translation>
    </message>
    <message>
        <source>Version %1 is available. Your system&apos;s software updates will bring it.</source>
        <translation>Version %1 ist verfügbar. Die Softwareaktualisierung Ihres Systems wird sie bringen.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1). Try again later.</source>
        <translation>Der Update-Server hat mit einem Fehler geantwortet (%1). Versuchen Sie es später noch einmal.</translation>
    </message>
</context>
</TS>
