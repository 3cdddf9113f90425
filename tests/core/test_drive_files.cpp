// A drive prepared by someone else: a symbolic link at any of the drive's paths is never followed,
// and a FIFO at any of them never holds a call up. Every read fails the way a missing file does;
// provisioning and restoring fail with PV_E_IO and write nothing, on the drive or off it.
#include "history_fixture.h"

#include "Promptly.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* const DOC = "novel.md";
const char* const WHEN = "2024-05-01 14:03:09";
const std::string FIRST = "First draft.\n", SECOND = "Second draft.\n";

// What a folder holds, without following links or opening anything but regular files.
std::map<std::string, std::string> tree(const fs::path& top) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        const std::string rel = fs::relative(e.path(), top).string();
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st))
            all[rel] = "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st))
            all[rel] = read_text(e.path().string());
        else
            all[rel] = fs::is_directory(st) ? "folder" : "special";
    }
    return all;
}

enum class Plant { link, fifo };

// A provisioned drive with both statistics copies and a two-version history of DOC, and a folder
// off the drive where planted links lead.
class PlantedDrive {
public:
    PlantedDrive() {
        fs::create_directories(path(".pv"));
        uint8_t image[DRIVEKEY_FILE_SIZE];
        const pv_drive_key key = sample_key();
        drivekey_pack(&key, image);
        write_bytes(path(".pv/drive.key"), Bytes(image, image + sizeof image));
        pv_stats_state state;
        statsdb_reset(&state);
        write_bytes(path("stats.db"), encode(state, key, 5));
        write_bytes(path("stats.bak"), encode(state, key, 4));
        const std::string dir = std::string(".pvv/") + DOC;
        fs::create_directories(path(dir));
        write_text(path(dir + "/history.log"),
                   "PVV1\tnovel.md\n" + log_line(1, 0, "main", 't', "v1.md", "w", "", FIRST) +
                       log_line(2, 1, "main", 'a', "v2.md", "w", "", SECOND));
        write_text(path(dir + "/v1.md"), FIRST);
        write_text(path(dir + "/v2.md"), SECOND);
        write_text(path(dir + "/refs"), "base\t0\t0\n");
        write_text(path(DOC), SECOND);
    }

    std::string root() const { return drive_.str(); }
    std::string path(const std::string& rel) const { return drive_.file(rel); }

    // A link at rel to what was there, moved off the drive (or to a name that is not there yet),
    // or a FIFO in its place.
    void plant(Plant kind, const std::string& rel) {
        if (kind == Plant::fifo) {
            fs::remove_all(path(rel));
            ASSERT_EQ(mkfifo(path(rel).c_str(), 0600), 0);
            fifos_.push_back(path(rel));
            return;
        }
        std::string flat = rel;
        for (char& c : flat)
            if (c == '/') c = '_';
        const std::string outside = elsewhere_.file("moved" + flat);
        if (fs::exists(fs::symlink_status(path(rel)))) fs::rename(path(rel), outside);
        fs::create_symlink(outside, path(rel));
    }

    const std::vector<std::string>& fifos() const { return fifos_; }
    std::map<std::string, std::string> everything() const {
        return {{"drive", describe(tree(drive_.path()))},
                {"elsewhere", describe(tree(elsewhere_.path()))}};
    }

private:
    static std::string describe(const std::map<std::string, std::string>& files) {
        std::string text;
        for (const auto& [name, what] : files) text += name + ": " + what + "\n";
        return text;
    }

    TempDir drive_, elsewhere_;
    std::vector<std::string> fifos_;
};

// Every read of the drive, as one line that shows which of them failed and how.
std::string read_everything(const std::string& root) {
    const char* r = root.c_str();
    int32_t open_err = 1;
    pv_drive* d = pv_open(r, &open_err);
    pv_summary s{};
    const bool opened = d != nullptr && pv_summary_get(d, &s) == PV_OK;
    pv_close(d);
    int32_t history_err = 1;
    pv_history* h = pv_history_open(r, DOC, &history_err);
    char text[64];
    const int32_t version = h != nullptr ? pv_version_read(h, 1, text, sizeof text) : 1;
    pv_history_close(h);
    char names[64];
    return "key " + std::to_string(pv_is_drive(r)) + ", open " + std::to_string(open_err) +
           ", copies " +
           (!opened               ? "-"
            : s.both_copies_valid ? "both"
            : s.source            ? "bak"
                                  : "db") +
           ", history " + std::to_string(history_err) + ", version " + std::to_string(version) +
           ", live " + std::to_string(pv_doc_read(r, DOC, text, sizeof text)) + ", documents " +
           std::to_string(pv_pvv_docs(r, names, sizeof names));
}

struct ReadCase {
    std::string rel;
    std::string reads; // what read_everything gives with a link or a FIFO there
};

const std::string ALL_READ =
    "key 1, open 0, copies both, history 0, version 13, live 14, documents 1";

std::vector<ReadCase> read_cases() {
    const std::string no_key =
        "key 0, open -3, copies -, history 0, version 13, live 14, documents 1";
    const std::string no_history =
        "key 1, open 0, copies both, history -9, version 1, live 14, documents ";
    return {
        {".pv", no_key},
        {".pv/drive.key", no_key},
        {"stats.db", "key 1, open 0, copies bak, history 0, version 13, live 14, documents 1"},
        {"stats.bak", "key 1, open 0, copies db, history 0, version 13, live 14, documents 1"},
        {".pvv", no_history + "0"},
        {".pvv/novel.md", no_history + "0"},
        {".pvv/novel.md/history.log", no_history + "1"},
        {".pvv/novel.md/v1.md",
         "key 1, open 0, copies both, history 0, version -2, live 14, documents 1"},
        {"novel.md", "key 1, open 0, copies both, history 0, version 13, live -2, documents 1"},
    };
}

TEST(PlantedDrive, ReadsNeitherFollowALinkNorWaitOnAFifo) {
    {
        PlantedDrive clean;
        ASSERT_EQ(read_everything(clean.root()), ALL_READ);
    }
    for (Plant kind : {Plant::link, Plant::fifo}) {
        for (const ReadCase& c : read_cases()) {
            SCOPED_TRACE((kind == Plant::link ? "a link at " : "a FIFO at ") + c.rel);
            PlantedDrive drive;
            drive.plant(kind, c.rel);
            std::string reads;
            EXPECT_TRUE(
                returnsPromptly([&] { reads = read_everything(drive.root()); }, drive.fifos()));
            EXPECT_EQ(reads, c.reads);
        }
    }
}

TEST(PlantedDrive, ProvisioningWritesNothingThroughALinkOrIntoAFifo) {
    struct Case {
        Plant kind;
        std::string rel;
        bool key_first; // false: the drive has no key yet, so a link there leads nowhere
    } cases[] = {
        {Plant::link, ".pv", true},
        {Plant::link, ".pv/drive.key", true},
        {Plant::link, ".pv/drive.key", false},
        {Plant::fifo, ".pv", true},
        {Plant::fifo, ".pv/drive.key", true},
    };
    for (const Case& c : cases) {
        for (int32_t force : {0, 1}) {
            SCOPED_TRACE((c.kind == Plant::link ? "a link at " : "a FIFO at ") + c.rel +
                         (c.key_first ? "" : " (no key)") + " force " + std::to_string(force));
            PlantedDrive drive;
            if (!c.key_first) fs::remove(drive.path(c.rel));
            drive.plant(c.kind, c.rel);
            const auto before = drive.everything();
            int32_t rc = 1;
            EXPECT_TRUE(returnsPromptly([&] { rc = pv_provision(drive.root().c_str(), force); },
                                        drive.fifos()));
            EXPECT_EQ(rc, PV_E_IO);
            EXPECT_EQ(drive.everything(), before);
        }
    }
}

// The history is opened first, then the drive changes under it: the restore checks for itself.
TEST(PlantedDrive, RestoreWritesNothingThroughALinkOrIntoAFifo) {
    const std::string dir = std::string(".pvv/") + DOC + "/";
    const std::string names[] = {".pvv",
                                 ".pvv/novel.md",
                                 dir + "history.log",
                                 dir + "refs",
                                 dir + "0003-2024-05-01 14.md", // the version the restore adds
                                 dir + ".refs.pvtmp",
                                 "novel.md",
                                 ".novel.md.pvtmp"};
    for (Plant kind : {Plant::link, Plant::fifo}) {
        for (const std::string& rel : names) {
            SCOPED_TRACE((kind == Plant::link ? "a link at " : "a FIFO at ") + rel);
            PlantedDrive drive;
            pv_history* h = pv_history_open(drive.root().c_str(), DOC, nullptr);
            ASSERT_NE(h, nullptr);
            drive.plant(kind, rel);
            const auto before = drive.everything();
            int32_t rc = 1;
            EXPECT_TRUE(returnsPromptly([&] { rc = pv_pvv_revert(h, 1, WHEN); }, drive.fifos()));
            pv_history_close(h);
            EXPECT_EQ(rc, PV_E_IO);
            EXPECT_EQ(drive.everything(), before);
        }
    }
}

TEST(PlantedDrive, TheSameDriveWithoutAnythingPlantedIsProvisionedAndRestored) {
    PlantedDrive drive;
    EXPECT_EQ(pv_provision(drive.root().c_str(), 1), PV_OK);
    pv_history* h = pv_history_open(drive.root().c_str(), DOC, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(pv_pvv_revert(h, 1, WHEN), PV_OK);
    pv_history_close(h);
    EXPECT_EQ(read_text(drive.path(DOC)), FIRST);
    EXPECT_EQ(read_text(drive.path(".pvv/novel.md/0003-2024-05-01 14.md")), FIRST);
}

} // namespace
