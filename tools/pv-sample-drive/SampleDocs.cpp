/*
 * Writes sample documents to a drive together with an invented version history. write_documents
 * gives each plan a random generator of its own and calls write_document, which fixes the versions
 * with their parents and times, grows the texts from parent to child, and then writes snapshots,
 * log, refs and the current document. A text must be complete before the log is composed, because
 * the log holds its hash and length. write_system_marks stands apart: it adds a fonts folder and a
 * welcome document and draws nothing at random.
 */
#include "SampleDocs.h"

#include "internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t fallbackDay = 16193; // 2024-05-01, when there are too few writing days

// sentence and stanza put "the" in front themselves, so nouns and adjectives are bare words, while
// an entry of PEOPLE is a whole subject.
const char* const NOUNS[] = {"lighthouse", "harbour", "letter", "winter",   "garden",  "river",
                             "window",     "train",   "island", "kitchen",  "lantern", "orchard",
                             "station",    "storm",   "bridge", "notebook", "morning", "field"};
const char* const VERBS[] = {"carried",  "remembered", "watched", "followed",   "opened", "kept",
                             "answered", "crossed",    "painted", "waited for", "forgot", "found"};
const char* const ADJECTIVES[] = {"quiet", "grey",    "narrow", "late",    "bright",    "old",
                                  "cold",  "distant", "small",  "patient", "salt-worn", "early"};
const char* const PEOPLE[] = {"Mara",         "the keeper", "her brother", "old Tomas",
                              "the ferryman", "Ines",       "my mother",   "the stranger"};

std::string sentence(SampleRandom& rng) {
    std::string s = std::string(rng.pick(PEOPLE)) + " " + rng.pick(VERBS) + " the " +
                    rng.pick(ADJECTIVES) + " " + rng.pick(NOUNS);
    if (rng.chance(50))
        s += std::string(rng.chance(50) ? " by the " : ", and then the ") + rng.pick(NOUNS);
    if (rng.chance(30))
        s += " until the " + std::string(rng.pick(NOUNS)) + " was " + rng.pick(ADJECTIVES);
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char. "the keeper" becomes "The keeper", and "Mara" stays as it is.
    s[0] = char(toupper(static_cast<unsigned char>(s[0])));
    return s + ".";
}

std::string paragraph(SampleRandom& rng, uint32_t min_sentences, uint32_t max_sentences) {
    std::string p = sentence(rng);
    // The loop stops at 1 because one sentence is already there: a draw of 4 adds three more, a
    // draw of 1 none.
    for (uint32_t n = rng.range(min_sentences, max_sentences); n > 1; n--) p += " " + sentence(rng);
    return p;
}

std::string stanza(SampleRandom& rng) {
    std::string s;
    // n counts the lines left, so the last one, at n = 1, gets no line break; text_of separates
    // the stanzas.
    for (uint32_t n = rng.range(3, 5); n > 0; n--)
        s += std::string("the ") + rng.pick(ADJECTIVES) + " " + rng.pick(NOUNS) +
             (rng.chance(50) ? std::string(" ") + rng.pick(VERBS) + " me" : "") +
             (n > 1 ? "\n" : "");
    return s;
}

enum class Style { novel, journal, poems };

// name serves both as the file name on the drive and as the folder name under .pvv. A plan with a
// branch name needs at least four versions: plan_versions then puts the side branch at 3 and has
// just version 2 left to mark as changed elsewhere.
struct DocumentPlan {
    const char* name;
    const char* title;
    Style style;
    uint32_t min_versions, max_versions;
    const char* branch_name; // a side branch for one version, or nullptr
};

const DocumentPlan PLANS[] = {
    {"novel.md", "# The Lighthouse Keeper", Style::novel, 8, 11, nullptr},
    {"journal.txt", "Journal", Style::journal, 5, 7, nullptr},
    {"poems.md", "# Poems for the Winter", Style::poems, 5, 6, "second-try"},
};

// log_text writes tags as they are into lines split by tabs, so a tag must contain neither a tab
// nor a line break.
const char* const SAVED_TAGS[] = {"second pass",       "end of chapter", "before the big cut",
                                  "read aloud, fixed", "sent to Ines",   "tidy up"};

// A document's text is its blocks (paragraphs, headings, stanzas) separated by blank lines.
using Blocks = std::vector<std::string>;

// Two blocks "A" and "B" give "A", a blank line, "B" and one closing line break.
std::string text_of(const Blocks& blocks) {
    std::string text;
    for (size_t i = 0; i < blocks.size(); i++) text += (i > 0 ? "\n\n" : "") + blocks[i];
    return text + "\n";
}

Blocks first_text(const DocumentPlan& plan, SampleRandom& rng, SampleTime when) {
    switch (plan.style) {
    case Style::novel:
        return {plan.title, "## Chapter 1", paragraph(rng, 3, 6)};
    case Style::journal:
        return {plan.title, time_text(when).substr(0, 10), paragraph(rng, 2, 4)};
    case Style::poems:
        return {plan.title, stanza(rng)};
    }
    return {};
}

// One writing session's worth of change: mostly new text, sometimes a rewrite or a cut.
Blocks next_text(const DocumentPlan& plan, Blocks blocks, SampleRandom& rng, SampleTime when) {
    // Blocks 0 and 1 are never rewritten or cut. With five blocks body is 3, and 2 + next() % 3
    // falls on 2, 3 or 4. With two or fewer body is 0, and the tests on body below keep the modulo
    // from dividing by zero.
    const size_t body = blocks.size() > 2 ? blocks.size() - 2 : 0; // blocks after the title
    if (body > 1 && rng.chance(30))
        blocks[2 + rng.next() % body] =
            plan.style == Style::poems ? stanza(rng) : paragraph(rng, 2, 5);
    if (body > 3 && rng.chance(12)) blocks.erase(blocks.begin() + long(2 + rng.next() % body));
    switch (plan.style) {
    case Style::novel:
        if (rng.chance(30)) {
            // Counts the blocks that start with "## "; the title starts with "# " and is not among
            // them. With only "## Chapter 1" present the new heading is "## Chapter 2".
            int chapters =
                int(std::count_if(blocks.begin(), blocks.end(),
                                  [](const std::string& b) { return b.rfind("## ", 0) == 0; }));
            blocks.push_back("## Chapter " + std::to_string(chapters + 1));
        }
        for (uint32_t n = rng.range(1, 3); n > 0; n--) blocks.push_back(paragraph(rng, 2, 6));
        break;
    case Style::journal:
        blocks.push_back(time_text(when).substr(0, 10));
        blocks.push_back(paragraph(rng, 1, 4));
        break;
    case Style::poems:
        blocks.push_back(stanza(rng));
        break;
    }
    return blocks;
}

// count increasing moments on writing days (or on days before the fallback day).
std::vector<SampleTime> snapshot_times(const std::vector<WritingDay>& days, uint32_t count,
                                       SampleRandom& rng) {
    std::vector<SampleTime> times;
    for (uint32_t i = 0; i < count; i++) {
        // With enough writing days one is drawn at random and may come up twice. Otherwise the
        // days follow one another up to the day before the fallback: for count = 5, 16188 to
        // 16192.
        uint32_t day =
            days.size() >= count ? days[rng.next() % days.size()].day : fallbackDay - count + i;
        times.push_back({day, rng.range(7 * 3600, 23 * 3600)});
    }
    std::sort(times.begin(), times.end());
    // Sorting leaves equal moments side by side. Each is moved 61 seconds past the one before it,
    // and since the loop runs forward, three equal times t become t, t + 61 and t + 122.
    for (size_t i = 1; i < times.size(); i++)
        if (!(times[i - 1] < times[i])) times[i] = {times[i - 1].day, times[i - 1].secs + 61};
    return times;
}

// parent is the id of an earlier version, or 0 for none. kind is 't' for a saved point, 'x' for
// changed elsewhere and 'a' for automatic. text stays empty until write_document fills it in.
struct Version {
    int id, parent;
    std::string branch;
    char kind;
    std::string tag, file, text;
    SampleTime when;
};

std::string extension_of(const char* doc) {
    // "novel.md" gives ".md". A name without a dot gets ".txt", and anything longer than seven
    // characters, dot included, is cut.
    const char* dot = strrchr(doc, '.');
    return std::string(dot != nullptr ? dot : ".txt").substr(0, 7);
}

// Kinds: the first version and every third one are saved points, one is recorded as changed
// elsewhere, the rest are automatic snapshots. Ids count up from 1; a plan with a side branch
// puts the last version but one on it, branching off two versions back, and the newest version
// continues the main line.
std::vector<Version> plan_versions(const DocumentPlan& plan, const std::vector<WritingDay>& days,
                                   SampleRandom& rng) {
    const int count = int(rng.range(plan.min_versions, plan.max_versions));
    const std::vector<SampleTime> times = snapshot_times(days, uint32_t(count), rng);
    // 0 stands for no side branch, which works because ids start at 1.
    const int side = plan.branch_name != nullptr ? count - 1 : 0;
    const int elsewhere = int(rng.range(2, uint32_t(side > 0 ? side - 1 : count - 1)));
    std::vector<Version> versions;
    for (int id = 1; id <= count; id++) {
        Version v;
        v.id = id;
        // With five versions and a side branch at 4 the parents are 0, 1, 2, 2 and 3. The test for
        // id 1 must come first: without a side branch id - 1 == side holds for it as well, and its
        // parent would become -1.
        v.parent = id == 1 ? 0 : (id == side || id - 1 == side) ? id - 2 : id - 1;
        v.branch = id == side ? plan.branch_name : "main";
        v.when = times[size_t(id - 1)];
        // Being changed elsewhere outranks the rule of three: if version 3 of those five is the
        // one, the kinds are t, a, x, t, a.
        v.kind = id == elsewhere ? 'x' : (id == 1 || id == side || id % 3 == 0) ? 't' : 'a';
        if (v.kind == 't')
            v.tag = id == 1 ? "first draft" : id == side ? "another ending" : rng.pick(SAVED_TAGS);
        if (v.kind == 'x') v.tag = "changed on another computer";
        char name[64];
        // The leading id keeps the names distinct when the time parts agree. At most 13 characters
        // of time and 7 of extension follow it, well within the buffer.
        snprintf(name, sizeof name, "%04d-%.13s%s", id, time_text(v.when).c_str(),
                 extension_of(plan.name).c_str());
        v.file = name;
        versions.push_back(v);
    }
    return versions;
}

std::string log_text(const char* doc, const std::vector<Version>& versions) {
    std::string log = std::string("PVV1\t") + doc + "\n";
    for (const Version& v : versions) {
        char line[512];
        // Eight fields split by tabs: id, parent, branch, kind, hash as 16 hex digits, length in
        // bytes, file and time. A tag adds a ninth along with its own tab, so an untagged line
        // does not end in one.
        snprintf(line, sizeof line, "%d\t%d\t%s\t%c\t%016llx\t%lu\t%s\t%s%s%s\n", v.id, v.parent,
                 v.branch.c_str(), v.kind,
                 static_cast<unsigned long long>(fnv1a64(v.text.data(), v.text.size())),
                 static_cast<unsigned long>(v.text.size()), v.file.c_str(),
                 time_text(v.when).c_str(), v.tag.empty() ? "" : "\t", v.tag.c_str());
        log += line;
    }
    return log;
}

bool write_document(const std::string& root, const DocumentPlan& plan,
                    const std::vector<WritingDay>& days, SampleRandom& rng) {
    std::vector<Version> versions = plan_versions(plan, days, rng);
    std::vector<Blocks> texts;
    for (const Version& v : versions) {
        // A parent has a smaller id than its child, so its text is already at parent - 1.
        // next_text works on a copy, which leaves the parent's blocks as they were; the version
        // after a side branch therefore contains nothing of that branch.
        Blocks b = v.parent == 0 ? first_text(plan, rng, v.when)
                                 : next_text(plan, texts[size_t(v.parent - 1)], rng, v.when);
        texts.push_back(b);
    }
    const std::string dir = root + "/.pvv/" + plan.name;
    if (!make_folder(root + "/.pvv") || !make_folder(dir)) return false;
    for (size_t i = 0; i < versions.size(); i++) {
        // Filled in here for the snapshot, and needed again by log_text and refs below.
        versions[i].text = text_of(texts[i]);
        if (!write_sample_file(dir + "/" + versions[i].file, versions[i].text, versions[i].when))
            return false;
    }
    const Version& newest = versions.back();
    char refs[128];
    // Hash and length are those of the newest version, and so also of the document written to the
    // root below.
    snprintf(refs, sizeof refs, "base\t%016llx\t%lu\n",
             static_cast<unsigned long long>(fnv1a64(newest.text.data(), newest.text.size())),
             static_cast<unsigned long>(newest.text.size()));
    // One second after the newest snapshot, so the log, the refs and the document do not look
    // older than it.
    const SampleTime saved{newest.when.day, newest.when.secs + 1};
    return write_sample_file(dir + "/history.log", log_text(plan.name, versions), saved) &&
           write_sample_file(dir + "/refs", refs, saved) &&
           write_sample_file(root + "/" + plan.name, newest.text, saved);
}

const char* const WELCOME =
    "# Welcome to Penvale\n"
    "\n"
    "This stick is a writing machine. Start it, and it opens straight into a blank page: no\n"
    "browser, no messages, nothing but the text.\n"
    "\n"
    "Everything you write stays on the stick. Every save keeps a snapshot, so an older version\n"
    "is never more than a few keys away, and the companion app on your computer can show them,\n"
    "compare them and put one back.\n"
    "\n"
    "Delete this document whenever you like.\n";

} // namespace

bool write_documents(const std::string& root, const std::vector<WritingDay>& days,
                     SampleRandom& rng) {
    for (const DocumentPlan& plan : PLANS) {
        // The plan's position gives the forks 1, 2 and 3, which needs plan to be a reference into
        // PLANS and not a copy. Since a document draws only from its own fork, the number of draws
        // it makes does not shift the others.
        SampleRandom own = rng.fork(uint64_t(&plan - PLANS) + 1);
        if (!write_document(root, plan, days, own)) return false;
    }
    return true;
}

bool write_system_marks(const std::string& root, SampleTime flashed) {
    // The welcome document gets no folder under .pvv and so starts without a history.
    return make_folder(root + "/fonts") &&
           write_sample_file(root + "/Welcome to Penvale.md", WELCOME, flashed);
}
