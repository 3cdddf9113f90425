// The snapshot history reader: log parsing, version and document reads, the document list.
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed open needs no special handling.
struct HistoryCloser {
    void operator()(pv_history* h) const { pv_history_close(h); }
};
using HistoryPtr = std::unique_ptr<pv_history, HistoryCloser>;

// The caller owns the result, which is empty when the open fails; err may be null.
HistoryPtr open_history(const HistoryDrive& drive, const std::string& doc, int32_t* err) {
    return HistoryPtr(pv_history_open(drive.root().c_str(), doc.c_str(), err));
}

// Sizes the vector from the count, then fetches by index. A failed get is recorded but does not
// stop the loop, and leaves a zeroed entry unless the call wrote to it.
std::vector<pv_history_entry> entries_of(const pv_history* h) {
    std::vector<pv_history_entry> all(size_t(pv_history_count(h)));
    for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(pv_history_get(h, int32_t(i), &all[i]), 0);
    return all;
}

// What one parsed entry should hold. The strings are the text after cutting, and tag is empty when
// the line has no ninth field.
struct Expected {
    int32_t id, parent, kind;
    uint32_t length;
    std::string branch, file, when, tag;
};

// One log text and the entries that must come out of it, in order. An empty list means the lines
// are skipped, yet the log itself still opens.
struct LogCase {
    const char* name;
    std::string log;
    std::vector<Expected> entries;
};

const std::string H = "cbf29ce484222325"; // a hash field; the reader never parses it

// Fields run id, parent, branch, kind, hash, length, file, when and an optional tag, so eight are
// required and anything past nine is dropped. Numbers are read up to the first non-digit: "12abc"
// gives 12 and "-3x" gives -3, but an id of "+4" loses the line. A length of 4294967297 is 2^32 +
// 1 and wraps to 1. Kind byte 0xe9 is 233, which as a signed byte is 233 - 256 = -23. Overlong
// text is cut to 31, 63, 23 and 63 characters.
std::vector<LogCase> log_cases() {
    return {
        {"header and empty line skipped",
         "PVV1\tnovel.md\n\n1\t0\tmain\ta\t" + H + "\t5\t0001.md\t2024-01-01 10:00:00\n" +
             "2\t1\tmain\tt\t" + H + "\t7\t0002.md\t2024-01-02 10:00:00\tdraft\n",
         {{1, 0, 'a', 5, "main", "0001.md", "2024-01-01 10:00:00", ""},
          {2, 1, 't', 7, "main", "0002.md", "2024-01-02 10:00:00", "draft"}}},
        {"seven fields skipped", "1\t0\tmain\tt\t" + H + "\t5\t0001.md\n", {}},
        {"eleven fields keep nine",
         "3\t2\tb\tx\t" + H + "\t9\tf\tw\ttag\textra\tmore\n",
         {{3, 2, 'x', 9, "b", "f", "w", "tag"}}},
        {"first field must begin with a digit",
         "base\t0\tm\tt\th\t1\tf\tw\nv3\t0\tm\tt\th\t1\tf\tw\n+4\t0\tm\tt\th\t1\tf\tw\n"
         "12abc\t-3x\tm\tt\th\t1\tf\tw\n",
         {{12, -3, 't', 1, "m", "f", "w", ""}}},
        {"long fields cut",
         "1\t0\t" + std::string(40, 'b') + "\tt\th\t1\t" + std::string(70, 'f') + "\t" +
             std::string(30, 'w') + "\t" + std::string(70, 't') + "\n",
         {{1, 0, 't', 1, std::string(31, 'b'), std::string(63, 'f'), std::string(23, 'w'),
           std::string(63, 't')}}},
        {"carriage return stays in the last field, last line needs no newline",
         "1\t0\tm\tt\th\t1\tf\tw\tmsg\r\n2\t0\tm\t\th\t4294967297\tf\tw\r",
         {{1, 0, 't', 1, "m", "f", "w", "msg\r"}, {2, 0, 0, 1, "m", "f", "w\r", ""}}},
        {"kind is a signed byte",
         "1\t0\tm\t\xe9\th\t1\tf\tw\n",
         {{1, 0, int32_t(int8_t(0xe9)), 1, "m", "f", "w", ""}}},
        {"empty fields", "1\t\t\t\t\t\t\t\n", {{1, 0, 0, 0, "", "", "", ""}}},
    };
}

TEST(HistoryLog, ParsesLinesAndSkipsTheRest) {
    for (const LogCase& c : log_cases()) {
        SCOPED_TRACE(c.name);
        HistoryDrive drive;
        drive.log("novel.md", c.log);
        // Starts at a value that is not success, so the check for 0 proves that a successful open
        // stores the result.
        int32_t err = 1;
        HistoryPtr h = open_history(drive, "novel.md", &err);
        ASSERT_TRUE(h);
        EXPECT_EQ(err, 0);
        std::vector<pv_history_entry> got = entries_of(h.get());
        // Must stop here on a mismatch, because the loop indexes c.entries by positions in got.
        ASSERT_EQ(got.size(), c.entries.size());
        for (size_t i = 0; i < got.size(); i++) {
            const Expected& e = c.entries[i];
            EXPECT_EQ(got[i].id, e.id);
            EXPECT_EQ(got[i].parent, e.parent);
            EXPECT_EQ(got[i].kind, e.kind);
            EXPECT_EQ(got[i].length, e.length);
            // The reader leaves the hash at zero even though the lines carry one.
            EXPECT_EQ(got[i].hash, 0u);
            // Comparing a char array with a string stops at the first NUL, so leftovers behind the
            // text go unnoticed here; the scan below finds them.
            EXPECT_EQ(got[i].branch, e.branch);
            EXPECT_EQ(got[i].file, e.file);
            EXPECT_EQ(got[i].when, e.when);
            EXPECT_EQ(got[i].tag, e.tag);
            // Every byte not filled from the line is zero.
            pv_history_entry zero_tail = got[i];
            // Blanks the text already checked, so that whatever is still nonzero in the copy was
            // not put there by the line.
            memset(zero_tail.branch, 0, e.branch.size());
            memset(zero_tail.file, 0, e.file.size());
            memset(zero_tail.when, 0, e.when.size());
            memset(zero_tail.tag, 0, e.tag.size());
            // The scan begins at byte 24, past the id, parent, kind and length, which may rightly
            // be nonzero.
            const char* p = reinterpret_cast<const char*>(&zero_tail) + 24;
            EXPECT_TRUE(
                std::all_of(p, p + sizeof(pv_history_entry) - 24, [](char b) { return b == 0; }));
        }
    }
}

TEST(HistoryLog, ThirtyThreeEntriesInFileOrder) {
    HistoryDrive drive;
    std::string log;
    // Ids fall from 100 to 68, so a reader that sorted by id would fail the order check.
    for (int i = 0; i < 33; i++) log += log_line(100 - i, 0, "main", 'a', "f", "w", "", "x");
    drive.log("a.md", log);
    HistoryPtr h = open_history(drive, "a.md", nullptr);
    ASSERT_TRUE(h);
    std::vector<pv_history_entry> all = entries_of(h.get());
    ASSERT_EQ(all.size(), 33u);
    for (int i = 0; i < 33; i++) EXPECT_EQ(all[size_t(i)].id, 100 - i);
    pv_history_entry e;
    // Valid indexes are 0 to 32, so 33 is the first one past the end.
    EXPECT_EQ(pv_history_get(h.get(), 33, &e), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_history_get(h.get(), -1, &e), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_history_get(h.get(), 0, nullptr), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_history_get(nullptr, 0, &e), PV_E_BAD_ARGUMENT);
    // A null history counts as empty, and closing it does nothing, while a get on it is an error.
    EXPECT_EQ(pv_history_count(nullptr), 0);
    pv_history_close(nullptr);
}

TEST(HistoryLog, SizeLimitAndUnreadableLogs) {
    std::string line = log_line(1, 0, "main", 't', "f", "w", "", "x");
    struct Case {
        const char* name;
        size_t size; // 0: no log at all
        bool opens;
    } cases[] = {{"missing", 0, false}, {"4 MiB", 4194304, true}, {"4 MiB + 1", 4194305, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryDrive drive;
        // The document folder exists in all three cases, so the first one lacks nothing but the
        // log file.
        std::filesystem::create_directories(drive.doc_dir("a.md"));
        if (c.size > 0) {
            // Pads with empty lines, which the parser skips: the file reaches the wanted size
            // while the number of entries stays at one.
            std::string log = line + std::string(c.size - line.size(), '\n');
            drive.log("a.md", log);
        }
        int32_t err = 1;
        HistoryPtr h = open_history(drive, "a.md", &err);
        EXPECT_EQ(bool(h), c.opens);
        // A log over the limit gives the same error as a missing one; it is not read in part.
        EXPECT_EQ(err, c.opens ? PV_OK : PV_E_NO_HISTORY);
        if (h) {
            EXPECT_EQ(pv_history_count(h.get()), 1);
        }
    }
    HistoryDrive drive; // a folder where the log should be is not a log
    std::filesystem::create_directories(drive.doc_dir("a.md") + "/history.log");
    int32_t err = 1;
    EXPECT_FALSE(open_history(drive, "a.md", &err));
    EXPECT_EQ(err, PV_E_NO_HISTORY);
}

TEST(HistoryLog, TheLongestLogUpToTheCapIsReadWhole) {
    // 300,000 versions in just under 4 MiB: bare lines (an id and seven empty fields), then the
    // newest as the deck writes it, which is read, and restored on top of all the others.
    constexpr int count = 300000;
    HistoryDrive drive;
    std::string log = "PVV1\ta.md\n";
    // An id of d digits takes d + 8 bytes here. Ids 1 to 299,999 have 1,688,889 digits, and
    // 299,999 * 8 adds 2,399,992, so these lines take 4,088,881 bytes and leave about 105,000
    // below the cap for the header, the last line and the entry that the restore appends.
    for (int id = 1; id < count; id++) log += std::to_string(id) + "\t\t\t\t\t\t\t\n";
    log += log_line(count, count - 1, "main", 't', "last.md", "2024-03-05 10:00:00", "", "last\n");
    // Raising count can push the log over the cap, where the open would fail for its size; this
    // check tells the two apart.
    ASSERT_LE(log.size(), 4194304u);
    drive.log("a.md", log);
    drive.version("a.md", "last.md", "last\n");
    // The live document holds the same text as the newest version before the restore.
    drive.live("a.md", "last\n");
    HistoryPtr h = open_history(drive, "a.md", nullptr);
    ASSERT_TRUE(h);
    ASSERT_EQ(pv_history_count(h.get()), count);
    pv_history_entry e;
    ASSERT_EQ(pv_history_get(h.get(), 0, &e), 0);
    EXPECT_EQ(e.id, 1);
    EXPECT_STREQ(e.file, "");
    ASSERT_EQ(pv_history_get(h.get(), count - 1, &e), 0);
    EXPECT_EQ(e.id, count);
    EXPECT_EQ(e.parent, count - 1);
    EXPECT_STREQ(e.file, "last.md");
    char text[16];
    // The five bytes are "last" and its newline; the closing NUL is not counted.
    EXPECT_EQ(pv_version_read(h.get(), count, text, sizeof text), 5);
    EXPECT_STREQ(text, "last\n");
    EXPECT_EQ(pv_version_read(h.get(), count / 2, text, sizeof text), PV_E_IO); // names no file
    EXPECT_EQ(pv_pvv_revert(h.get(), count, "2024-03-06 10:00:00"), PV_OK);
    // Reads the log again after the restore, and the assignment closes the earlier handle. Should
    // the open fail, the count of a null history is 0 and the next check stops the test.
    h = open_history(drive, "a.md", nullptr);
    ASSERT_EQ(pv_history_count(h.get()), count + 1);
    // The restore adds one entry at the end: index 300,000, id 300,001, with the restored version
    // as its parent.
    ASSERT_EQ(pv_history_get(h.get(), count, &e), 0);
    EXPECT_EQ(e.id, count + 1);
    EXPECT_EQ(e.parent, count);
}

TEST(HistoryLog, TrailingSlashesOnTheRoot) {
    HistoryDrive drive;
    drive.log("a.md", log_line(4, 3, "main", 't', "f", "w", "", "x"));
    // The last form mixes in a backslash, which is trimmed from the end of a root just like a
    // slash.
    for (std::string root : {drive.root(), drive.root() + "///", drive.root() + "/\\/"}) {
        HistoryPtr h(pv_history_open(root.c_str(), "a.md", nullptr));
        ASSERT_TRUE(h) << root;
        EXPECT_EQ(pv_history_count(h.get()), 1);
    }
}

TEST(HistoryNames, UnsafeDocumentNamesAreRefused) {
    HistoryDrive drive;
    drive.log("a.md", log_line(1, 0, "main", 't', "f", "w", "", "x"));
    drive.live("a.md", "live");
    // Seen from a root one folder down, these names would reach the history and the document
    // above it.
    const std::string inner = drive.path("inner");
    std::filesystem::create_directories(inner + "/.pvv");
    // From inner/.pvv, two steps up lead to the outer drive and its real log. Both targets are
    // shown to exist first, so a refusal below cannot be mistaken for a file that was not found.
    ASSERT_TRUE(std::filesystem::exists(inner + "/.pvv/../../.pvv/a.md/history.log"));
    ASSERT_TRUE(std::filesystem::exists(inner + "/../a.md"));
    char buf[16];
    for (const char* bad :
         {"", ".", "..", "../a.md", "../../.pvv/a.md", "..\\a.md", "a/b", "/etc/passwd", "x\\"}) {
        SCOPED_TRACE(bad);
        // Begins as success, so the error seen below must have been stored by the call.
        int32_t err = 0;
        EXPECT_EQ(pv_history_open(inner.c_str(), bad, &err), nullptr);
        EXPECT_EQ(err, PV_E_BAD_ARGUMENT);
        // Reading the live document applies the same name rule as opening the history.
        EXPECT_EQ(pv_doc_read(inner.c_str(), bad, buf, sizeof buf), PV_E_BAD_ARGUMENT);
    }
    // Names that merely look like those are plain names.
    for (const char* fine : {"..md", "...", "a.b.c", " "}) {
        int32_t err = 0;
        EXPECT_EQ(pv_history_open(drive.root().c_str(), fine, &err), nullptr);
        // These errors mean that the name was accepted and that nothing was found under it, unlike
        // the bad argument above.
        EXPECT_EQ(err, PV_E_NO_HISTORY) << fine;
        EXPECT_EQ(pv_doc_read(drive.root().c_str(), fine, buf, sizeof buf), PV_E_IO) << fine;
    }
    int32_t err = 0;
    EXPECT_EQ(pv_history_open(nullptr, "a.md", &err), nullptr);
    EXPECT_EQ(err, PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_history_open(drive.root().c_str(), nullptr, &err), nullptr);
    EXPECT_EQ(err, PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_history_open(drive.root().c_str(), "", nullptr), nullptr); // err is optional
}

// Sets up one document whose log covers the cases of a version read: a normal file, an empty one,
// a missing one, one a byte over 4 MiB, and ids that occur twice. The tests share the open handle
// h and tell the cases apart by id.
class VersionRead : public ::testing::Test {
protected:
    void SetUp() override {
        // Order matters: the first id 1 line names 0001.md and a later one names dup.md, which is
        // how the duplicate rule is tested.
        std::string log = log_line(1, 0, "main", 't', "0001.md", "w", "", hundred) +
                          log_line(2, 1, "main", 't', "0002.md", "w", "", "") +
                          log_line(3, 2, "main", 't', "missing.md", "w", "", "x") +
                          log_line(4, 3, "main", 't', "big.md", "w", "", "x") +
                          log_line(1, 0, "main", 't', "dup.md", "w", "", "x");
        // Two lines with id 5, the one with an empty file name first, so a lookup of 5 meets that
        // one.
        for (const char* bad : {"", "."}) log += "5\t0\tm\tt\th\t1\t" + std::string(bad) + "\tw\n";
        drive.log("a.md", log);
        drive.version("a.md", "0001.md", hundred);
        drive.version("a.md", "0002.md", "");
        drive.version("a.md", "big.md", std::string(4194305, 'b'));
        drive.version("a.md", "dup.md", "duplicate");
        std::filesystem::create_directories(drive.doc_dir("a.md") + "/sub");
        drive.version("a.md", "sub/0001.md", "nested");
        // A live document in the drive root with the name of a version file, which a name such as
        // "../../0001.md" would reach from the document's folder.
        drive.live("0001.md", "outside");
        h.reset(pv_history_open(drive.root().c_str(), "a.md", nullptr));
        ASSERT_TRUE(h);
    }
    HistoryDrive drive;
    // Declared after drive, so it is destroyed first and the history is closed before the fixture
    // goes away.
    HistoryPtr h;
    // Two different halves make it visible which end of the text a cut copy holds.
    const std::string hundred = std::string(50, 'a') + std::string(50, 'z');
};

TEST_F(VersionRead, FullLengthAndCutCopy) {
    char buf[10];
    // The result is the full length, not the number of bytes copied: 100 comes back although only
    // nine characters and the NUL fit. A result equal to or above the buffer size therefore means
    // the copy was cut.
    EXPECT_EQ(pv_version_read(h.get(), 1, buf, sizeof buf), 100);
    EXPECT_STREQ(buf, "aaaaaaaaa");
    std::vector<char> big(200, 'q');
    EXPECT_EQ(pv_version_read(h.get(), 1, big.data(), int32_t(big.size())), 100);
    EXPECT_EQ(std::string(big.data()), hundred);
    // A one-byte buffer has room for the NUL alone, and the full length still comes back.
    EXPECT_EQ(pv_version_read(h.get(), 1, buf, 1), 100);
    EXPECT_EQ(buf[0], '\0');
    // An empty version is a success of length 0, distinct from the error codes.
    EXPECT_EQ(pv_version_read(h.get(), 2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(VersionRead, FailuresLeaveTheBufferUntouched) {
    char buf[10];
    // Nine letters and the NUL fill the buffer exactly.
    memcpy(buf, "untouched", 10);
    // An id that the log does not hold is a bad argument, while an id whose file cannot be read,
    // as with 3 below, is an I/O error.
    EXPECT_EQ(pv_version_read(h.get(), 99, buf, sizeof buf), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_version_read(h.get(), 3, buf, sizeof buf), PV_E_IO);
    EXPECT_EQ(pv_version_read(h.get(), 4, buf, sizeof buf), PV_E_IO); // over 4 MiB
    EXPECT_EQ(pv_version_read(h.get(), 1, buf, 0), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_version_read(h.get(), 1, nullptr, 10), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_version_read(nullptr, 1, buf, 10), PV_E_BAD_ARGUMENT);
    EXPECT_STREQ(buf, "untouched");
}

TEST_F(VersionRead, FileNamesThatLeaveTheFolderAreRefused) {
    char buf[10];
    memcpy(buf, "untouched", 10);
    // The first id 5 line names an empty file; the others are tried as the first of a log each.
    EXPECT_EQ(pv_version_read(h.get(), 5, buf, sizeof buf), PV_E_IO);
    // On Linux a backslash is an ordinary character in a file name, so this file can exist, and
    // the read must still refuse it for its name.
    drive.version("b.md", "a\\b", "a file of that name exists");
    for (const char* bad : {".", "..", "../../0001.md", "a\\b", "sub/0001.md"}) {
        drive.log("b.md", "5\t0\tm\tt\th\t1\t" + std::string(bad) + "\tw\n");
        HistoryPtr one(pv_history_open(drive.root().c_str(), "b.md", nullptr));
        ASSERT_TRUE(one);
        EXPECT_EQ(pv_version_read(one.get(), 5, buf, sizeof buf), PV_E_IO) << bad;
    }
    EXPECT_STREQ(buf, "untouched");
}

TEST_F(VersionRead, FirstEntryWithTheIdWins) {
    char buf[200];
    // A length of 100 shows that 0001.md was read; dup.md holds "duplicate" and would give 9.
    EXPECT_EQ(pv_version_read(h.get(), 1, buf, sizeof buf), 100);
}

TEST(VersionReadEmpty, HistoryWithoutEntries) {
    HistoryDrive drive;
    // A log with nothing but its header opens as a history of zero entries, so no id can match, 0
    // included.
    drive.log("a.md", "PVV1\n");
    HistoryPtr h(pv_history_open(drive.root().c_str(), "a.md", nullptr));
    ASSERT_TRUE(h);
    char buf[8];
    EXPECT_EQ(pv_version_read(h.get(), 0, buf, sizeof buf), PV_E_BAD_ARGUMENT);
}

TEST(DocRead, LiveDocumentContract) {
    HistoryDrive drive;
    drive.live("novel.md", "It was a dark and stormy night.");
    drive.live("big.md", std::string(4194305, 'b'));
    // Exactly 4 MiB, the largest document that is read; big.md is one byte more and fails.
    drive.live("max.md", std::string(4194304, 'm'));
    char buf[8];
    memcpy(buf, "keep me", 8);
    // The sentence has 31 characters, of which seven and the NUL fit into buf.
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "novel.md", buf, sizeof buf), 31);
    EXPECT_STREQ(buf, "It was ");
    // The successful read has overwritten buf, so the marker is put back before the calls that
    // must leave it alone.
    memcpy(buf, "keep me", 8);
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "missing.md", buf, sizeof buf), PV_E_IO);
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "big.md", buf, sizeof buf), PV_E_IO);
    EXPECT_STREQ(buf, "keep me");
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "max.md", buf, sizeof buf), 4194304);
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "novel.md", buf, 0), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_doc_read(nullptr, "novel.md", buf, 8), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_doc_read(drive.root().c_str(), "novel.md", nullptr, 8), PV_E_BAD_ARGUMENT);
}

// Splits at the newlines. Start ends just past the last one, so text without a closing newline is
// reported as a failure, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "every name ends with a newline";
    return lines;
}

TEST(DocumentList, ListsDocumentFoldersOnly) {
    HistoryDrive drive;
    std::filesystem::create_directories(drive.path(".pvv/a.md"));
    std::filesystem::create_directories(drive.path(".pvv/b.md"));
    // Hidden names, plain files and links, even a link to a folder, must all stay out of the list,
    // which leaves two real folders.
    std::filesystem::create_directories(drive.path(".pvv/.hidden"));
    write_text(drive.path(".pvv/.hidden-file"), "x");
    write_text(drive.path(".pvv/plain.md"), "x");
    std::filesystem::create_directories(drive.path("elsewhere"));
    std::filesystem::create_directory_symlink(drive.path("elsewhere"), drive.path(".pvv/c.md"));
    std::filesystem::create_symlink(drive.path("nowhere"), drive.path(".pvv/dangling"));

    // A link to a folder is not a document folder: its history would be read from elsewhere.
    char buf[256];
    ASSERT_EQ(pv_pvv_docs(drive.root().c_str(), buf, sizeof buf), 2);
    std::vector<std::string> names = lines_of(buf);
    // Compared as a set because a directory listing has no fixed order. The checks below use the
    // order this call returned.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"a.md", "b.md"}));

    // Room for exactly the first two lines and the NUL, then one byte less.
    std::string two = names[0] + "\n" + names[1] + "\n";
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), buf, int32_t(two.size() + 1)), 2);
    EXPECT_EQ(std::string(buf), two);
    // Both names are four characters, so the full list is 10 bytes plus the NUL. With 10 bytes the
    // second name does not fit and is left out whole, and the result counts only the names
    // written.
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), buf, int32_t(two.size())), 1);
    EXPECT_EQ(std::string(buf), names[0] + "\n");
    // Room for the NUL alone gives an empty list, which is not an error.
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(pv_pvv_docs((drive.root() + "//").c_str(), buf, sizeof buf), 2);
}

TEST(DocumentList, NoHistoryFolderAndBadArguments) {
    HistoryDrive drive;
    char buf[8];
    memcpy(buf, "garbage", 8);
    // A drive without the history folder has zero documents, and the buffer must be set to an
    // empty string rather than keep its old bytes.
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(pv_pvv_docs(nullptr, buf, sizeof buf), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), nullptr, 8), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_pvv_docs(drive.root().c_str(), buf, 0), PV_E_BAD_ARGUMENT);
}

TEST(JoinPaths, TrimsSeparatorsAndReportsCuts) {
    char out[32];
    // Slashes and backslashes at the end of the root are dropped before the parts are joined with
    // single slashes.
    EXPECT_EQ(join3(out, sizeof out, "/mnt/d//\\", ".pvv", "a.md"), 0);
    EXPECT_STREQ(out, "/mnt/d/.pvv/a.md");
    // A root made only of slashes shrinks to nothing, so the path starts with the slash before
    // "x". A null third part is left out.
    EXPECT_EQ(join3(out, sizeof out, "///", "x", nullptr), 0);
    EXPECT_STREQ(out, "/x");
    // Eight bytes hold seven characters and the NUL, so the path stops right after "/mnt/d/". The
    // cut text is still terminated, and -1 reports the cut.
    EXPECT_EQ(join3(out, 8, "/mnt/d", "long-name", nullptr), -1);
    EXPECT_STREQ(out, "/mnt/d/");
}

} // namespace
