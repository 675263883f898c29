/*
 * Runs `merge` as a separate process on short songs built for each test, and judges it by its exit
 * code, its messages, its JSON report and the set it leaves on disk. The fixture owns a temporary
 * folder that serves as HOME and holds the User Library, the songs and the outputs, so tests share
 * nothing. A test builds songs first, quotes their paths into an argument string and hands that to
 * the fixture's runner. Exit code 2 goes with arguments refused as written, and 1 with songs,
 * plans or outputs that turn out unusable.
 */
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "support/LiveAccepts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"

namespace selvy {

namespace fs = std::filesystem;

namespace {

class MergeCommand : public ::testing::Test {
protected:
    MergeCommand()
    {
        m_environment.userLibrary = m_dir / "User Library";
        m_environment.defaults = &m_defaults;
    }

    // `arguments` goes into the shell line as it stands, so callers quote each path themselves.
    // The library option is added at the end, which rules this helper out for arguments that
    // contain "--": the option would then be taken for a song.
    test::RunResult merge(const std::string& arguments) const
    {
        return test::run("HOME=" + test::shellQuote(m_dir.path().string()) + " " + test::shellQuote(KESTROVA_CLI) + " merge " + arguments +
                         " --user-library " + test::shellQuote(m_environment.userLibrary.string()));
    }

    // Each title gets a folder of its own below the temporary one, so two songs in a test need
    // different titles. The set is built against the same User Library that the command is later
    // given.
    fs::path song(const std::string& title)
    {
        fixtures::BuiltSongSpec spec;
        spec.title = title;
        spec.seconds = 4;
        return fixtures::buildSongSet(m_dir / title, spec, m_environment);
    }

    test::TempDir m_dir;
    // m_environment keeps a pointer to this object. Declared before it, the defaults are destroyed
    // after it, so the pointer stays valid for the environment's whole life.
    InMemoryDefaults m_defaults;
    Environment m_environment;
};

}  // namespace

TEST_F(MergeCommand, MergesTheSongsAndPrintsTheReport)
{
    const fs::path a = song("Alpha");
    const fs::path b = song("Bravo");
    const fs::path out = m_dir / "Gig.als";
    const auto result = merge(test::shellQuote(a.string()) + " " + test::shellQuote(b.string()) + " --out " + test::shellQuote(out.string()) +
                              " --gap 2 --transpose 0,3");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    ASSERT_EQ(report["songs"].size(), 2u);
    EXPECT_EQ(report["songs"][1]["semitones"], 3);
    // The gap is given in bars and the report counts in beats: 2 bars of 4 beats put the second
    // song 8 after the end of the first.
    EXPECT_DOUBLE_EQ(report["songs"][1]["start"].get<double>(), report["songs"][0]["end"].get<double>() + 8);
    // No `--live` was given, so this is the version a merge is written for by default.
    EXPECT_EQ(report["live"], "12");
    EXPECT_NO_THROW(ALSDocument::load(out));
}

TEST_F(MergeCommand, AnUnreadableSongFailsAndLeavesTheOutputAlone)
{
    const fs::path a = song("Alpha");
    test::writeBytes(m_dir / "bad.als", "no set");
    const fs::path out = m_dir / "Gig.als";
    // Standing in for an earlier merge, this content shows that a failed run neither empties nor
    // replaces the file already at the output path.
    test::writeBytes(out, "yesterday");
    const auto result = merge(test::shellQuote(a.string()) + " " + test::shellQuote((m_dir / "bad.als").string()) + " --out " +
                              test::shellQuote(out.string()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("bad.als"), std::string::npos) << result.err;
    EXPECT_EQ(test::readBytes(out), "yesterday");
}

// `merge A B --out A` replaced song A's set with no copy left, and an --out that is a link
// was written through to the file it leads to: both are refused, naming the file.
TEST_F(MergeCommand, AnOutputThatIsASongOrALinkIsRefusedByName)
{
    const fs::path a = song("Alpha");
    const fs::path b = song("Bravo");
    const std::string before = test::readBytes(a);
    const fs::path elsewhere = m_dir / "Elsewhere.als";
    test::writeBytes(elsewhere, "another set");
    fs::create_symlink(elsewhere, m_dir / "Link.als");
    // The first output is one of the songs being merged. The second leads to a file that is no
    // song, so its refusal has to rest on its being a link.
    for (const fs::path& out : {a, m_dir / "Link.als"}) {
        SCOPED_TRACE(out.string());
        const auto result = merge(test::shellQuote(a.string()) + " " + test::shellQuote(b.string()) + " --out " + test::shellQuote(out.string()));
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.err.find(out.filename().string()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Choose another output file"), std::string::npos) << result.err;
    }
    EXPECT_EQ(test::readBytes(a), before);
    EXPECT_EQ(test::readBytes(elsewhere), "another set");
}

// Each way of calling the command writes (or shows) a set Live opens.
TEST_F(MergeCommand, EveryFormOfTheCommandWritesASetLiveOpens)
{
    const fs::path a = song("Alpha");
    const fs::path b = song("Bravo");
    const std::string songs = test::shellQuote(a.string()) + " " + test::shellQuote(b.string());
    const fs::path plan = m_dir / "Plan.json";
    // The first song carries a name and a key; the second carries a shift and a join that overlaps
    // by one bar. The report checks after the loop look for these values.
    test::writeBytes(plan, nlohmann::json{{"songs", {{{"url", a.string()}, {"name", "Opener"}, {"key", "G"}},
                                                     {{"url", b.string()}, {"semitones", 2}, {"transition", {{"overlap", 1}, {"crossfade", true}}}}}},
                                          {"collapseToOneGroup", true}}
                                   .dump());
    struct Case {
        const char* name;
        std::string arguments;
        const char* live;
    };
    const Case cases[] = {
        {"onto a template", songs + " --template " + test::shellQuote(a.string()), "12"},
        {"overlap with a crossfade", songs + " --overlap 1 --crossfade", "12"},
        {"for Live 11", songs + " --live 11", "11"},
        {"from a plan", "--plan " + test::shellQuote(plan.string()), "12"},
        {"from a plan with a shorthand", "--plan " + test::shellQuote(plan.string()) + " --gap 2", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_dir / "Gig.als";
        // All cases write to the same path. Without the removal, a case that wrote nothing could
        // pass on the set left by the case before.
        fs::remove(out);
        const auto result = merge(c.arguments + " --out " + test::shellQuote(out.string()));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(nlohmann::json::parse(result.out)["live"], c.live);
        // The shared helper covers the sets written for Live 12; the one for Live 11 goes through
        // the command's own `set check` with that version named.
        if (std::string(c.live) == "12") test::expectLiveAccepts(out);
        else EXPECT_EQ(test::run(test::shellQuote(KESTROVA_CLI) + " set check " + test::shellQuote(out.string()) + " --live 11").exitCode, 0);
    }
    const auto fromPlan = merge("--plan " + test::shellQuote(plan.string()) + " --out " + test::shellQuote((m_dir / "Planned.als").string()));
    const auto report = nlohmann::json::parse(fromPlan.out);
    EXPECT_EQ(report["songs"][0]["name"], "Opener");
    EXPECT_EQ(report["songs"][1]["semitones"], 2);
    // The overlap makes the second song start before the first one ends, where a gap would give a
    // start at or after that end.
    EXPECT_LT(report["songs"][1]["start"].get<double>(), report["songs"][0]["end"].get<double>());

    // A preview needs no `--out`, as it prints rows and writes no set. It is given a template
    // here; `a.als --preview` without one is among the usage errors in the last test.
    const auto preview = merge(songs + " --template " + test::shellQuote(a.string()) + " --preview");
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_FALSE(nlohmann::json::parse(preview.out)["rows"].empty());

    // The test makes no a.als, yet the message has to be about the unknown key. It must quote that
    // key and also name "useAUPitch".
    test::writeBytes(plan, R"({"songs": [{"url": "a.als"}], "shiftByPlugin": true})");
    const auto unknown = merge("--plan " + test::shellQuote(plan.string()) + " --out " + test::shellQuote((m_dir / "No.als").string()));
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("\"shiftByPlugin\""), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("\"useAUPitch\""), std::string::npos) << unknown.err;
}

TEST_F(MergeCommand, AJoinOrAShiftOutOfRangeIsRefusedAndNothingIsWritten)
{
    const fs::path a = song("Alpha");
    const fs::path b = song("Bravo");
    const std::string songs = test::shellQuote(a.string()) + " " + test::shellQuote(b.string());
    const fs::path out = m_dir / "Gig.als";
    // Writes a two-song plan and returns the arguments that use it. `second` holds only what a
    // case is about, and the second song's path is filled in here. The plans are all written while
    // the table below is built, before the loop runs, so each case needs its own file name.
    const auto planned = [&](const std::string& file, const nlohmann::json& second) {
        nlohmann::json plan{{"songs", {{{"url", a.string()}}, second}}};
        plan["songs"][1]["url"] = b.string();
        test::writeBytes(m_dir / file, plan.dump());
        return "--plan " + test::shellQuote((m_dir / file).string());
    };
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::vector<std::string> said;
    };
    // The same bound gives 2 when an option breaks it and 1 when a plan does. An overlap of 50 is
    // within the 999 bars and can only be refused once the song's length is known, so it gives 1
    // as well. 18446744073709551615 is 2^64 - 1; wrapped to a signed 64-bit number it is -1, which
    // would pass the range from -48 to 48.
    const Case cases[] = {
        {"a gap of 2^63 - 1 bars", songs + " --gap 9223372036854775807", 2, {"--gap", "at most 999 bars"}},
        {"an overlap past any song", songs + " --overlap 1000", 2, {"--overlap", "at most 999 bars"}},
        {"an overlap of fewer than no bars", songs + " --overlap=-3", 2, {"--overlap", "-3 bars", "fewer than none"}},
        {"a plan's overlap of fewer than no bars", planned("Under.json", {{"transition", {{"overlap", -5000}}}}), 1,
         {"song 2", "-5000 bars", "fewer than none"}},
        {"a plan's gap moving back past any song", planned("Negative.json", {{"transition", {{"gap", -1000}}}}), 1, {"song 2", "at least -999 bars"}},
        {"a plan's gap past any pause", planned("Far.json", {{"transition", {{"gap", 9223372036854775807LL}}}}), 1, {"song 2", "at most 999 bars"}},
        {"a plan's shift that reads as -1 when taken as signed", planned("Shift.json", {{"semitones", 18446744073709551615ULL}}), 1,
         {"song 2", "\"semitones\"", "out of range"}},
        {"an overlap longer than the song before", songs + " --overlap 50", 1, {"\"Bravo\"", "\"Alpha\"", "shorter"}},
        {"a shift past the plan's bound", songs + " --transpose 1000,0", 2, {"--transpose", "from -48 to 48", "1000"}},
        {"a shift down past the plan's bound", songs + " --transpose -49,0", 2, {"--transpose", "from -48 to 48", "-49"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = merge(c.arguments + " --out " + test::shellQuote(out.string()));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        for (const std::string& part : c.said) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        // The cases share this path and need no cleanup between them, since not one of them may
        // create the file.
        EXPECT_FALSE(fs::exists(out));
    }
}

// The songs are named after "--" as convert's sources are, and a song whose name starts with "-"
// can be merged only so; the options given before it still count.
TEST_F(MergeCommand, SongsAfterTheDoubleDashAreMergedHoweverTheyAreNamed)
{
    const fs::path a = song("Alpha");
    const fs::path dashed = a.parent_path() / "-Alpha.als";
    fs::rename(a, dashed);
    // The command changes into the song's folder because only a bare name starts with "-"; a full
    // path would start with "/". The line is written out by hand to keep the library option ahead
    // of the "--".
    const auto result = test::run("cd " + test::shellQuote(a.parent_path().string()) + " && HOME=" + test::shellQuote(m_dir.path().string()) +
                                  " " + test::shellQuote(KESTROVA_CLI) + " merge --out Gig.als --user-library " +
                                  test::shellQuote(m_environment.userLibrary.string()) + " -- -Alpha.als");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    ASSERT_EQ(report["songs"].size(), 1u);
    EXPECT_EQ(fs::path(report["songs"][0]["file"].get<std::string>()).filename(), "-Alpha.als");
    EXPECT_TRUE(fs::exists(a.parent_path() / "Gig.als"));
}

// A path that is not UTF-8 reaches the report as the replacement character; the merge it reports
// was done, and the exit code says so.
TEST_F(MergeCommand, AnOutputNamedInBytesThatAreNotUtf8IsWrittenAndReported)
{
    const fs::path a = song("Alpha");
    const fs::path out = m_dir / "Gig\xff.als";
    const auto result = merge(test::shellQuote(a.string()) + " --out " + test::shellQuote(out.string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    // The byte 0xFF never occurs in UTF-8, and JSON text has to be valid UTF-8, so the report
    // holds EF BF BD, the encoding of U+FFFD, in its place. The file on disk keeps the raw byte,
    // which is why the load below uses the original path.
    EXPECT_EQ(report["output"], (m_dir / "Gig\xEF\xBF\xBD.als").string());
    EXPECT_NO_THROW(ALSDocument::load(out));
}

TEST_F(MergeCommand, ConflictingOrMissingArgumentsAreUsageErrors)
{
    // No a.als exists in any of these cases, and an unreadable song would give 1, so a 2 shows
    // that the arguments are judged first. `--gap -1` is refused here although a plan's gap may be
    // negative down to -999, and `--crossfade` is refused without an overlap to fade across.
    for (const char* arguments : {"", "a.als", "a.als --out o.als --gap 1 --overlap 1", "a.als --out o.als --live 10",
                                  "a.als --out o.als --transpose 1,x", "a.als --preview", "a.als --out o.als --gap -1",
                                  "a.als --out o.als --crossfade"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(merge(arguments).exitCode, 2);
    }
}

}  // namespace selvy
