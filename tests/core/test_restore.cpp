// Restoring a version: the files it writes byte for byte, what it leaves alone on failure, and
// that it never loses the live document.
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks restoring an old version of a document through pv_pvv_revert by comparing what is on the
// drive before and after. A Doc lays out the log, version files, refs and live text; revert()
// opens the history, restores and closes it, and the assertions read the files back. The restores
// that succeed share one pattern: the log only grows, the new entry takes the next id, and its
// parent is the newest entry, not the version restored. Several tests change the live text, block
// a temporary path or plant a link after the layout is written, so that setup order matters.
const char* const WHEN = "2024-05-01 14:03:09";

// Ids 1 to 9 give texts of equal length, 13 + 16 = 29 bytes, so two such versions differ in
// content but not in size.
std::string text_of(int id) {
    return "Chapter one.\nVersion " + std::to_string(id) + " text.\n";
}

// Builds the line a restore is expected to leave at the end of refs: the FNV-1a hash of the
// content as 16 hex digits, then its size in bytes. The 17th char of the buffer holds the
// terminating zero. Empty content gives cbf29ce484222325 and 0.
std::string base_line(const std::string& content) {
    char hash[17];
    u64_to_hex16(fnv1a64(content.data(), content.size()), hash);
    return std::string("base\t") + hash + "\t" + std::to_string(content.size()) + "\n";
}

// A document whose log holds versions 1..newest on one branch; the live text is the newest.
struct Doc {
    std::string name = "novel.md";
    int newest = 7;
    // Goes on the newest entry only; the older ones stay on main, so a test can tell whose branch
    // a restore takes over.
    std::string branch = "main";
    // Text placed in refs ahead of the base line. When empty, write() creates no refs file at all.
    std::string refs = "other\tline\n";

    std::string file_of(int id) const { return "v" + std::to_string(id) + ".md"; }
    // Each entry's parent is the id before it, so version 1 has parent 0. Odd ids get kind a and
    // even ids kind t. With newest at 7 the last line is id 7, parent 6, kind a, file v7.md, dated
    // 2024-04-07.
    std::string log() const {
        std::string log = "PVV1\t" + name + "\n";
        for (int id = 1; id <= newest; id++)
            log += log_line(id, id - 1, id == newest ? branch : "main", id % 2 ? 'a' : 't',
                            file_of(id), "2024-04-0" + std::to_string(id % 9) + " 09:00:00",
                            id == 3 ? "chapter one done" : "", text_of(id));
        return log;
    }
    // Leaves log, version files and live text in agreement: the live document equals the newest
    // version, so a restore has nothing to keep first and adds a single entry. A test that needs a
    // disagreement must change the files after this call.
    void write(HistoryDrive& drive) const {
        drive.log(name, log());
        for (int id = 1; id <= newest; id++) drive.version(name, file_of(id), text_of(id));
        drive.live(name, text_of(newest));
        if (!refs.empty())
            write_text(drive.doc_dir(name) + "/refs", refs + base_line(text_of(newest)));
    }
};

// Opens a new handle for each restore, so a second call starts from the log as the first one left
// it. The null check is an EXPECT because a fatal ASSERT cannot be used in a function that returns
// a value; a null handle then comes back as PV_E_BAD_ARGUMENT.
int32_t revert(const HistoryDrive& drive, const std::string& doc, int32_t id,
               const char* when = WHEN) {
    pv_history* h = pv_history_open(drive.root().c_str(), doc.c_str(), nullptr);
    EXPECT_NE(h, nullptr);
    int32_t rc = pv_pvv_revert(h, id, when);
    pv_history_close(h);
    return rc;
}

TEST(Restore, NovelExampleByteForByte) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    // Taken before the restore, so that the later comparison proves the old log lines are still
    // there unchanged, with the new one after them.
    const std::string log_before = drive.read(".pvv/novel.md/history.log");

    ASSERT_EQ(revert(drive, "novel.md", 3), 0);
    // The name is the new id padded to four digits, a dash, the date and hour out of WHEN, and the
    // document's extension. Minutes and seconds do not appear in it.
    EXPECT_EQ(drive.read(".pvv/novel.md/0008-2024-05-01 14.md"), text_of(3));
    EXPECT_EQ(drive.read("novel.md"), text_of(3));
    // The content comes from version 3 but the parent is 7, so the history stays one straight line
    // and the versions after 3 remain reachable.
    EXPECT_EQ(drive.read(".pvv/novel.md/history.log"),
              log_before + log_line(8, 7, "main", 't', "0008-2024-05-01 14.md", WHEN,
                                    "reverted to version 3", text_of(3)));
    // The old base line described version 7. It is replaced by one for the restored text, while
    // the unrelated line is kept.
    EXPECT_EQ(drive.read(".pvv/novel.md/refs"), "other\tline\n" + base_line(text_of(3)));

    // Reopened, the history shows the restore on top.
    pv_history* h = pv_history_open(drive.root().c_str(), "novel.md", nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(pv_history_count(h), 8);
    pv_history_entry e;
    // Entries are indexed from zero with the oldest first, so index 7 is id 8.
    ASSERT_EQ(pv_history_get(h, 7, &e), 0);
    EXPECT_EQ(e.id, 8);
    EXPECT_EQ(e.parent, 7);
    EXPECT_EQ(e.kind, 't');
    EXPECT_STREQ(e.tag, "reverted to version 3");
    pv_history_close(h);

    // Nothing else appeared: no temporary files, no second version.
    auto files = drive.files();
    EXPECT_EQ(files.size(), 7u + 4u); // seven versions, the new one, log, refs, live document
}

// Covers how the name is put together: the extension starts at the last dot and is cut to six
// letters, a name without a dot gets .txt, ids above 9999 use as many digits as they need, and a
// short time text is used whole.
TEST(Restore, VersionFileNames) {
    struct Case {
        std::string doc;
        int newest;
        const char* when;
        std::string expected;
    } cases[] = {
        {"notes", 7, WHEN, "0008-2024-05-01 14.txt"},
        {"a.markdown", 7, WHEN, "0008-2024-05-01 14.markdo"},
        {"my.notes.md", 7, WHEN, "0008-2024-05-01 14.md"},
        {"novel.md", 12344, WHEN, "12345-2024-05-01 14.md"},
        {"novel.md", 7, "2024", "0008-2024.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc + " " + c.expected);
        HistoryDrive drive;
        Doc doc;
        doc.name = c.doc;
        doc.newest = 2;
        doc.write(drive);
        // The added entry names the file and text of version 2, which is also the live text. The
        // newest snapshot therefore still matches the live document, and the restore takes
        // c.newest + 1 at once instead of spending that id on a kept copy.
        if (c.newest != 2) // jump the ids: one more line with the high id
            write_text(drive.doc_dir(c.doc) + "/history.log",
                       doc.log() +
                           log_line(c.newest, 2, "main", 't', doc.file_of(2), "w", "", text_of(2)));
        ASSERT_EQ(revert(drive, c.doc, 1, c.when), 0);
        EXPECT_EQ(drive.read(".pvv/" + c.doc + "/" + c.expected), text_of(1));
        std::string log = drive.read(".pvv/" + c.doc + "/history.log");
        // For the id 12344 case this looks for 12345, 12344, main and t: the next id follows the
        // highest one in the log, not the number of entries, which is 3 there.
        EXPECT_NE(log.find(std::to_string(c.newest + 1) + "\t" + std::to_string(c.newest) +
                           "\tmain\tt\t"),
                  std::string::npos);
    }
}

// Version 2 itself is on main, so finding draft-b on the new entry shows that the branch comes
// from the newest entry and not from the restored one. An empty branch on the newest entry turns
// into main.
TEST(Restore, BranchOfTheNewestEntry) {
    for (const auto& [branch, expected] :
         {std::pair<std::string, std::string>{"", "main"}, {"draft-b", "draft-b"}}) {
        HistoryDrive drive;
        Doc doc;
        doc.branch = branch;
        doc.write(drive);
        ASSERT_EQ(revert(drive, "novel.md", 2), 0);
        std::string log = drive.read(".pvv/novel.md/history.log");
        // The leading newline ties the match to the start of a log line, so an id that merely ends
        // in 8 cannot match.
        EXPECT_NE(log.find("\n8\t7\t" + expected + "\tt\t"), std::string::npos) << branch;
    }
}

// Lines of the old refs are gathered in order until a limit ends it, without old base lines and
// empty lines, and the new base line is written last. Kept lines must come through unaltered apart
// from a newline added to the last one.
TEST(Restore, RefsRewriting) {
    std::string line70(70, 'r');
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += line70 + "\n";
    // After 27 lines the total is 27 * 71 = 1917, which is not past 1919, so a 28th line is still
    // taken. The remaining two of the thirty are dropped.
    std::string kept28;
    for (int i = 0; i < 28; i++) kept28 += line70 + "\n"; // 28 * 71 = 1988: past 1919, stop
    // With its newline a 1000-byte line takes 1001 bytes: two make 2002 and both are kept, but the
    // total is then past 1919 and z is left out. Two lines of 1101 would make 2202, so the second
    // does not fit; gathering ends there, and z is not taken even though it is short.
    std::string l1000(1000, 'k'), l1100(1100, 'k');
    struct Case {
        const char* name;
        bool exists;
        std::string old_refs, kept;
    } cases[] = {
        {"missing refs file", false, "", ""},
        {"old base line replaced", true, "base\tffff\t3\nhead\t7\n", "head\t7\n"},
        {"empty lines dropped, last line without newline kept", true, "\n\na\n\nbase\t1\t1\nb",
         "a\nb\n"},
        {"gathering stops past 1919 bytes", true, thirty, kept28},
        {"two lines of 1000 fit", true, l1000 + "\n" + l1000 + "\nz\n",
         l1000 + "\n" + l1000 + "\n"},
        {"a line that does not fit ends gathering", true, l1100 + "\n" + l1100 + "\nz\n",
         l1100 + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryDrive drive;
        Doc doc;
        // Keeps write() from creating refs, so that the first case really starts without the file
        // and the others start with exactly old_refs.
        doc.refs = "";
        doc.write(drive);
        if (c.exists) write_text(drive.doc_dir("novel.md") + "/refs", c.old_refs);
        ASSERT_EQ(revert(drive, "novel.md", 3), 0);
        EXPECT_EQ(drive.read(".pvv/novel.md/refs"), c.kept + base_line(text_of(3)));
    }
}

// Restores the newest entry itself, whose text is empty. It still gets a new entry, and zero bytes
// hash to the FNV-1a starting value cbf29ce484222325.
TEST(Restore, EmptyVersion) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    write_text(drive.doc_dir("novel.md") + "/history.log",
               doc.log() + log_line(8, 7, "main", 't', "empty.md", "w", "", ""));
    drive.version("novel.md", "empty.md", "");
    // The live document must be empty too, to match version 8. Otherwise its text would be
    // recorded first as version 9 and the restore would become version 10.
    drive.live("novel.md", "");
    ASSERT_EQ(revert(drive, "novel.md", 8), 0);
    EXPECT_EQ(drive.read("novel.md"), "");
    std::string log = drive.read(".pvv/novel.md/history.log");
    EXPECT_NE(log.find("9\t8\tmain\tt\tcbf29ce484222325\t0\t0009-2024-05-01 14.md\t"),
              std::string::npos);
    EXPECT_EQ(drive.read(".pvv/novel.md/refs"), "other\tline\nbase\tcbf29ce484222325\t0\n");
}

// One handle serves all the failing calls, and the files are compared once after the last of them,
// so a write by any one call would show.
TEST(Restore, FailuresBeforeWritingLeaveEveryFileUnchanged) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    // The newest entry, id 10, does not describe the live text, so a restore that got further
    // would first record a kept version. The unchanged files show that the requested version is
    // read before that happens.
    write_text(drive.doc_dir("novel.md") + "/history.log",
               doc.log() + log_line(8, 7, "main", 't', "gone.md", "w", "", "x") +
                   log_line(9, 8, "main", 't', "huge.md", "w", "", "x") +
                   log_line(10, 9, "main", 't', "../v1.md", "w", "", "x"));
    // 4194305 is 4 * 1024 * 1024 + 1, one byte over the limit.
    drive.version("novel.md", "huge.md", std::string(4194305, 'h'));
    drive.live("novel.md", text_of(7));
    pv_history* h = pv_history_open(drive.root().c_str(), "novel.md", nullptr);
    ASSERT_NE(h, nullptr);
    const auto before = drive.files();
    EXPECT_EQ(pv_pvv_revert(h, 42, WHEN), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_pvv_revert(h, 8, WHEN), PV_E_IO);  // missing version file
    EXPECT_EQ(pv_pvv_revert(h, 9, WHEN), PV_E_IO);  // over 4 MiB
    EXPECT_EQ(pv_pvv_revert(h, 10, WHEN), PV_E_IO); // a name outside the folder
    EXPECT_EQ(pv_pvv_revert(h, 3, nullptr), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_pvv_revert(nullptr, 3, WHEN), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(drive.files(), before);
    pv_history_close(h);

    // A log with a header and no entries opens, but there is nothing to restore. Id 0, which
    // version 1 uses as its parent, is not an entry either.
    HistoryDrive empty;
    empty.log("novel.md", "PVV1\n");
    pv_history* none = pv_history_open(empty.root().c_str(), "novel.md", nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(pv_pvv_revert(none, 0, WHEN), PV_E_BAD_ARGUMENT);
    pv_history_close(none);
}

// The live document was changed after its newest snapshot: restoring keeps it as a version first.
TEST(RestoreKeepsLiveText, ChangedLiveDocumentIsRecordedFirst) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    // Longer than version 7, so the live text no longer matches the newest snapshot in size or in
    // hash.
    const std::string edited = text_of(7) + "A paragraph written after the last snapshot.\n";
    drive.live("novel.md", edited);
    const std::string log_before = drive.read(".pvv/novel.md/history.log");

    ASSERT_EQ(revert(drive, "novel.md", 3), 0);
    EXPECT_EQ(drive.read(".pvv/novel.md/0008-2024-05-01 14.md"), edited);
    EXPECT_EQ(drive.read(".pvv/novel.md/0009-2024-05-01 14.md"), text_of(3));
    EXPECT_EQ(drive.read("novel.md"), text_of(3));
    // Two entries are added in order: the edited text as id 8 with kind x and parent 7, then the
    // restored text as id 9 with parent 8. Both carry the same time, and only the id keeps their
    // file names apart.
    EXPECT_EQ(drive.read(".pvv/novel.md/history.log"),
              log_before +
                  log_line(8, 7, "main", 'x', "0008-2024-05-01 14.md", WHEN,
                           "kept before restoring version 3", edited) +
                  log_line(9, 8, "main", 't', "0009-2024-05-01 14.md", WHEN,
                           "reverted to version 3", text_of(3)));
    // The base line describes the text that is live now, version 3, and not the copy that was
    // kept.
    EXPECT_EQ(drive.read(".pvv/novel.md/refs"), "other\tline\n" + base_line(text_of(3)));

    // And the restore can be undone: version 8 brings the edited text back.
    ASSERT_EQ(revert(drive, "novel.md", 8), 0);
    EXPECT_EQ(drive.read("novel.md"), edited);
}

// Nothing is kept when there is no live text. Otherwise the live text counts as saved only if the
// newest version's file is there and holds the same bytes. Texts 7 and 8 are both 29 bytes long,
// so size alone would miss the first case.
TEST(RestoreKeepsLiveText, WhenTheLiveTextCannotBeShownSaved) {
    struct Case {
        const char* name;
        std::function<void(HistoryDrive&)> change;
        int32_t rc;
        bool kept;
    } cases[] = {
        {"same length, other bytes", [](HistoryDrive& d) { d.live("novel.md", text_of(8)); }, 0,
         true},
        {"newest version file missing",
         [](HistoryDrive& d) { std::filesystem::remove(d.doc_dir("novel.md") + "/v7.md"); }, 0,
         true},
        {"no live document", [](HistoryDrive& d) { std::filesystem::remove(d.path("novel.md")); },
         0, false},
        {"live document too large to keep",
         [](HistoryDrive& d) { d.live("novel.md", std::string(4194305, 'L')); }, PV_E_IO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryDrive drive;
        Doc doc;
        doc.write(drive);
        c.change(drive);
        const auto before = drive.files();
        ASSERT_EQ(revert(drive, "novel.md", 3), c.rc);
        std::string log = drive.read(".pvv/novel.md/history.log");
        // The tag is the last field of a log line, so the tab before it and the newline after it
        // make this match the whole tag.
        EXPECT_EQ(log.find("\tkept before restoring version 3\n") != std::string::npos, c.kept);
        if (c.rc == 0) {
            EXPECT_EQ(drive.read("novel.md"), text_of(3));
        } else {
            // A live text that cannot be kept stops the restore before it writes anything, rather
            // than being overwritten.
            EXPECT_EQ(drive.files(), before);
        }
    }
}

// The inode number tells a replaced file from one rewritten in place, since both have the same
// path.
ino_t inode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_ino;
}

// The live document and refs are replaced by renaming a finished file over them: the old file
// is never truncated or rewritten in place, so it stays whole until the new one is complete.
TEST(RestoreAtomic, LiveDocumentAndRefsAreReplacedByRename) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    // Unlike the mode given when a file is created, chmod is not reduced by the umask, so the
    // document has exactly 0640 before the restore.
    chmod(drive.path("novel.md").c_str(), 0640);
    const std::string live = drive.path("novel.md"), refs = drive.doc_dir("novel.md") + "/refs";
    // These descriptors hold on to the old files after the rename takes their names away. They
    // also keep the old inode numbers from being reused, without which the comparisons below could
    // fail by chance.
    int old_live = open(live.c_str(), O_RDONLY), old_refs = open(refs.c_str(), O_RDONLY);
    ASSERT_GE(old_live, 0);
    ASSERT_GE(old_refs, 0);
    const ino_t live_inode = inode_of(live), refs_inode = inode_of(refs);
    const std::string refs_before = drive.read(".pvv/novel.md/refs");

    ASSERT_EQ(revert(drive, "novel.md", 3), 0);
    EXPECT_NE(inode_of(live), live_inode);
    EXPECT_NE(inode_of(refs), refs_inode);
    char buf[256] = {};
    // Reads the old file through its descriptor: had it been truncated or rewritten in place, the
    // 29 bytes of version 7 would be gone. Reading one byte less than the buffer leaves a
    // terminating zero.
    EXPECT_EQ(pread(old_live, buf, sizeof buf - 1, 0), ssize_t(text_of(7).size()));
    EXPECT_EQ(std::string(buf), text_of(7));
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(pread(old_refs, buf, sizeof buf - 1, 0))), refs_before);
    close(old_live);
    close(old_refs);
    struct stat st;
    ASSERT_EQ(stat(live.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the document's permissions";
}

TEST(RestoreAtomic, FailedReplacementLeavesTheLiveDocumentWhole) {
    HistoryDrive drive;
    Doc doc;
    doc.write(drive);
    // The temporary file cannot be created: a folder stands where it would go.
    std::filesystem::create_directories(drive.path(".novel.md.pvtmp"));
    // The failure must be reported and the live text must still be version 7, since the old file
    // is touched only by the final rename.
    EXPECT_EQ(revert(drive, "novel.md", 3), PV_E_IO);
    EXPECT_EQ(drive.read("novel.md"), text_of(7));
    std::filesystem::remove(drive.path(".novel.md.pvtmp"));

    // The same for refs: found before anything is written, so refs keeps its old content.
    std::filesystem::create_directories(drive.doc_dir("novel.md") + "/.refs.pvtmp");
    // Read after the first failed restore, so the comparison concerns the second one alone.
    const std::string refs_before = drive.read(".pvv/novel.md/refs");
    EXPECT_EQ(revert(drive, "novel.md", 3), PV_E_IO);
    EXPECT_EQ(drive.read(".pvv/novel.md/refs"), refs_before);
    for (const auto& [path, content] : drive.files())
        EXPECT_EQ(path.find(".pvtmp"), std::string::npos) << path;
}

// A link planted among the drive's files must not carry the restore's writes off the drive.
TEST(RestoreLinks, NeverWritesThroughASymbolicLink) {
    struct Case {
        const char* name;
        std::string link; // relative to the drive root
    } cases[] = {
        {"the new version file", ".pvv/novel.md/0008-2024-05-01 14.md"},
        {"the temporary live document", ".novel.md.pvtmp"},
        {"the log", ".pvv/novel.md/history.log"},
        {"the temporary refs file", ".pvv/novel.md/.refs.pvtmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir elsewhere;
        HistoryDrive drive;
        Doc doc;
        doc.write(drive);
        const std::string outside = elsewhere.file("outside");
        // The link is planted after the history is opened (a log behind a link does not open),
        // and leads to a copy of the log.
        write_text(outside, drive.read(".pvv/novel.md/history.log"));
        const std::string outside_before = read_text(outside);
        pv_history* h = pv_history_open(drive.root().c_str(), "novel.md", nullptr);
        ASSERT_NE(h, nullptr);
        // Removing a path that does not exist is no error, so the same step serves the log, which
        // exists, and the other three, which do not yet.
        std::filesystem::remove(drive.path(c.link));
        std::filesystem::create_symlink(outside, drive.path(c.link));
        EXPECT_EQ(pv_pvv_revert(h, 3, WHEN), PV_E_IO);
        pv_history_close(h);
        EXPECT_EQ(read_text(outside), outside_before);
        // The link must still be there: the restore may neither follow it nor replace it with a
        // file of its own.
        EXPECT_TRUE(std::filesystem::is_symlink(drive.path(c.link)));
    }
}

} // namespace
