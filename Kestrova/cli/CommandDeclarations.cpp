// What every command of the command line takes, declared once: the parser reads the command line
// against these declarations, and the help and usage text are made from them.
#include "cli/CommandDeclarations.h"

namespace kestrova::cli {

namespace {

// Shared by the commands that describe --user-library with a DIR value, so its default reads the
// same in each help text. Commands that take the option through declare.accepted hand over no text
// and do not use this one.
const char* const userLibraryText = "the User Library to work in (default: the one the app's settings or Live's Library.cfg name)";
// States a default, so it fits only a --live that may be left out, as on click-lender, merge and
// setlist build. `set check` and `set conform` demand the option and have their own wording; with
// this text they would promise a default they do not have.
const char* const liveText = "the Live version the set is for (default: 12)";

// Shows the pattern the other functions here follow. A group holds commands, and each command gets
// its arguments through positional, option or flag. Those calls return the CLI option, which
// declare.path takes for arguments that name a file or folder; names, numbers and meters are left
// without it. A new argument that holds a path needs the same wrapping as its neighbours.
void declareSetCommands(Declarations& declare, CLI::App& root)
{
    CLI::App* set = declare.group(&root, "set", "Reads, checks and rewrites Live sets.");

    CLI::App* info = declare.command(set, "info", Program::core, "Prints the set's header, tracks, locators, tempo and meter events as JSON.");
    declare.path(declare.positional(info, "SET", "the Live set"));

    CLI::App* roundtrip = declare.command(set, "roundtrip", Program::core, "Loads the set IN and writes it unchanged to OUT.");
    // Positionals are filled in the order they are declared, so IN has to come before OUT.
    // Swapping the two declarations would make the command read the file it should write and write
    // over the one it should read. The same holds for conform below, and for BEFORE and AFTER of
    // diff.
    declare.path(declare.positional(roundtrip, "IN", "the set to read"));
    declare.path(declare.positional(roundtrip, "OUT", "the set to write"));

    CLI::App* check = declare.command(set, "check", Program::core,
                                      "Checks the set against the rules of a Live version and prints the rules it breaks as JSON; "
                                      "exits 1 when one of them is fatal. Missing samples are warnings.");
    declare.path(declare.positional(check, "SET", "the Live set"));
    // The last argument, true, makes the option required. Left out, as for --live on click-lender,
    // the option may be missing and the help text names the default instead.
    declare.option(check, "--live", "11|12", "the Live version to check for", true);

    CLI::App* conform = declare.command(set, "conform", Program::core,
                                        "Conforms the set IN to a Live version (a Live 12 main track is transplanted for Live 11), "
                                        "writes OUT and prints the summary lines as JSON; exits 1, writing nothing, when the main "
                                        "track could not be transplanted.");
    declare.path(declare.positional(conform, "IN", "the set to read"));
    declare.path(declare.positional(conform, "OUT", "the conformed set to write"));
    declare.option(conform, "--live", "11|12", "the Live version to conform to", true);

    CLI::App* diff = declare.command(set, "diff", Program::core,
                                     "Prints what changed in a set's structure between two versions of it as JSON: counts, lanes, "
                                     "clips out of order or overlapping.");
    declare.path(declare.positional(diff, "BEFORE", "the set before"));
    declare.path(declare.positional(diff, "AFTER", "the set after"));

    CLI::App* invariants = declare.command(set, "invariants", Program::core,
                                           "Prints every invariant of a merged set that the set breaks, as a sorted JSON list; exits 1 "
                                           "when it breaks one, 2 when it cannot be read.");
    declare.path(declare.positional(invariants, "SET", "the Live set"));
    declare.flag(invariants, "--skip-files", "leaves the sample files unopened (for sets whose samples live elsewhere)");

    CLI::App* titles = declare.command(set, "titles", Program::core,
                                       "Prints the set's title locators, each read as a title, as JSON; with --write they are first "
                                       "rewritten with the title settings, after a backup of the set.");
    declare.path(declare.positional(titles, "SET", "the Live set"));
    // The one flag in this group that makes a command write to the set it was given: roundtrip,
    // conform and click-lender write to a separate output, and the others only print.
    declare.flag(titles, "--write", "rewrites the title locators before printing them");
    declare.path(declare.option(titles, "--user-library", "DIR", userLibraryText));

    CLI::App* lanes = declare.command(set, "lanes", Program::core,
                                      "Prints the control lanes of each set (read from its card first) and their review across the "
                                      "sets as JSON; exits 1 when a set cannot be read.");
    // Takes a list of sets under one name, unlike the single SET of the commands around it. The
    // review compares lanes across the sets, so they have to arrive in one call.
    declare.path(declare.positionals(lanes, "SET", "the Live sets"));
    declare.path(declare.option(lanes, "--user-library", "DIR", userLibraryText));

    CLI::App* regions = declare.command(set, "regions", Program::core,
                                        "Prints the songs of a set list's set as regions, with their sections and meter, as JSON.");
    declare.path(declare.positional(regions, "SET", "the Live set"));
    // Passes only the option's name, with no value name and no description, where the other
    // commands pass both. Here, on splice and on click-lender, --user-library is therefore taken
    // on the command line without a text of its own.
    declare.path(declare.accepted(regions, "--user-library"));

    CLI::App* splice = declare.command(set, "splice", Program::core,
                                       "Plans duplicating or deleting one section of the set and prints the plan as JSON; nothing is "
                                       "written. Exits 1 when the SECTIONS lane has no section of that name.");
    declare.path(declare.positional(splice, "SET", "the Live set"));
    declare.option(splice, "--section", "NAME", "the section clip's name on the SECTIONS lane", true);
    // The two flags are declared on the choice and not on the command, which makes them
    // alternatives; true means that one has to be given. Declared on splice itself, they could be
    // combined or both left out, and the plan would have no single operation.
    CLI::App* operation = declare.choice(splice, true);
    declare.flag(operation, "--duplicate", "plays the section twice");
    declare.flag(operation, "--delete", "leaves the section out");
    declare.path(declare.accepted(splice, "--user-library"));

    CLI::App* lender = declare.command(set, "click-lender", Program::core,
                                       "Writes a set of click only, N bars at B BPM in n/d, and prints it as JSON.");
    // The limits of --bars, --time and --bpm are words in the help text and are not passed as
    // bounds in these calls. `click render` states the same limits again, so a change to one of
    // them has to be made in both texts.
    declare.option(lender, "--bars", "N", "the number of bars, 1 to 999", true);
    declare.option(lender, "--time", "n/d", "the meter: 1 to 99 beats over 1, 2, 4, 8 or 16", true);
    declare.option(lender, "--bpm", "B", "the tempo, 20 to 999 BPM", true);
    declare.path(declare.option(lender, "--out", "OUT.als", "the set to write", true));
    declare.option(lender, "--live", "11|12", liveText);
    declare.path(declare.accepted(lender, "--user-library"));
}

// Declares the one command here that sits directly under the root without helper functions or
// groups of its own. Little is marked required, because the plan file can supply the songs and the
// template, and --preview writes no set. What a given call really needs depends on how these
// options are combined, so it cannot be expressed as required arguments.
void declareMerge(Declarations& declare, CLI::App& root)
{
    CLI::App* merge = declare.command(&root, "merge", Program::core,
                                      "Merges the built songs in order into one set and prints the merge report as JSON; with "
                                      "--preview prints the template's track list as the songs would fill it, writing nothing. The "
                                      "flags are shorthands for the plan's keys and win over it. Exits 1 when a song or the "
                                      "template cannot be merged; the output is then untouched.");
    // The closing false lets the list be empty, since a plan can name the songs under "songs".
    // With the default, `merge --plan PLAN.json --out SET.als` would be refused by the parser.
    declare.path(declare.positionals(merge, "SONG.als", "the songs' sets, in the order they play (or the plan's \"songs\")", false));
    // Not marked required, although a merge that writes needs it: marking it would refuse `merge
    // --preview A.als B.als`, which has nothing to write. The text states the condition instead.
    declare.path(declare.option(merge, "--out", "SET.als", "the merged set to write; needed unless --preview"));
    declare.path(declare.option(merge, "--template", "T.als", "the set template to merge onto (the plan's \"setTemplate\")"));
    declare.option(merge, "--live", "11|12", liveText);
    // Silence between songs and overlap exclude each other, so they share a choice. It is declared
    // with false because a merge may give neither of them.
    CLI::App* transition = declare.choice(merge, false);
    declare.option(transition, "--gap", "BARS", "bars of silence between songs, 0 or more");
    CLI::Option* overlap = declare.option(transition, "--overlap", "BARS", "bars by which each song starts before the last ends");
    // Uses the option kept from the line above, so --crossfade is refused unless --overlap is
    // present. `--overlap 2 --crossfade` parses; `--gap 2 --crossfade` and `--crossfade` alone do
    // not. The flag sits on merge and not in the choice, where it would compete with the very
    // option it depends on.
    declare.flag(merge, "--crossfade", "crossfades the overlapping songs (with --overlap)")->needs(overlap);
    // The values go by position, not by name: for songs A, B and C, `--transpose 0,-2,3` leaves A
    // as it is, lowers B by two semitones and raises C by three. Changing the order of the songs
    // means changing this list too.
    declare.option(merge, "--transpose", "N,...", "each song's shift in semitones, comma-separated, in the songs' order");
    declare.path(declare.option(merge, "--plan", "PLAN.json", "a merge plan that hands the merge every choice it has"));
    declare.flag(merge, "--preview", "prints the template's track list as the songs would fill it; writes nothing");
    declare.path(declare.option(merge, "--user-library", "DIR", userLibraryText));
}

// Declares the commands that work on one built song. plan and render take the same description of
// an arrangement through the lambda below, section takes a single entry of it, and list, save and
// delete deal with the arrangements kept on the song's card.
void declareArrange(Declarations& declare, CLI::App& root)
{
    CLI::App* arrange = declare.group(&root, "arrange",
                                      "Plans and renders arrangements of a built song and keeps the named ones on its card; the "
                                      "song's own set is never written.");
    const char* const songText = "the built song's set";
    // An entry is a section name or a click loop, and the parts in brackets are optional. In the
    // example the third of four entries, loop:2x6/8:count-in, is two bars of 6/8 with a count-in;
    // it has no @BPM part, so it names no tempo.
    const char* const listText = "section names and click loops, comma-separated, such as \"B,A,loop:2x6/8:count-in,D\" (a click "
                                 "loop is loop:BARS[xN/D][@BPM][:count-in])";
    // Adds the same three arguments to plan and render, so that a plan can be repeated as a render
    // by changing the command and adding --out. It captures by reference and is called only inside
    // this function, while declare and listText are still alive.
    const auto arrangement = [&](CLI::App* command) {
        // Required, because without a list or a saved name there is nothing to arrange. Both
        // options hang on the choice, so a command line cannot give a list and a saved name
        // together.
        CLI::App* source = declare.choice(command, true);
        CLI::Option* sections = declare.option(source, "--sections", "LIST", listText);
        declare.option(source, "--named", "NAME", "an arrangement saved on the song's card");
        // Tied to --sections, so `--named NAME --via-ableset` is refused. For a saved arrangement
        // the flag is given when it is stored: `arrange save` takes it as well.
        declare.flag(command, "--via-ableset", "plays the arrangement through AbleSet's jumps (with --sections)")->needs(sections);
    };

    CLI::App* plan = declare.command(arrange, "plan", Program::core, "Plans the arrangement and prints the plan as JSON; writes nothing.");
    declare.path(declare.positional(plan, "SONG.als", songText));
    arrangement(plan);
    declare.path(declare.option(plan, "--user-library", "DIR", userLibraryText));

    CLI::App* render = declare.command(arrange, "render", Program::core, "Renders the arrangement into a new set and prints the plan as JSON.");
    declare.path(declare.positional(render, "SONG.als", songText));
    arrangement(render);
    // Required here and absent from plan, which writes nothing. As the song's own set is not
    // written, there is no default to fall back on.
    declare.path(declare.option(render, "--out", "OUT.als", "the set to write", true));
    declare.path(declare.option(render, "--user-library", "DIR", userLibraryText));

    CLI::App* section = declare.command(arrange, "section", Program::core,
                                        "Renders one section or click loop into a set of its own and prints the plan as JSON.");
    declare.path(declare.positional(section, "SONG.als", songText));
    // Takes one entry only, not a comma-separated list, and is not marked as a path because it is
    // a name or a loop notation. It comes after SONG.als, so the song is always the first word.
    declare.positional(section, "NAME", "a section of the song's map, or a click loop such as loop:2x6/8:count-in");
    declare.path(declare.option(section, "--out", "OUT.als", "the set to write", true));
    declare.path(declare.option(section, "--user-library", "DIR", userLibraryText));

    CLI::App* list = declare.command(arrange, "list", Program::core, "Prints the song's map and the arrangements saved on its card as JSON.");
    declare.path(declare.positional(list, "SONG.als", songText));
    declare.path(declare.option(list, "--user-library", "DIR", userLibraryText));

    CLI::App* save = declare.command(arrange, "save", Program::core,
                                     "Stores (or replaces) a named arrangement on the song's card and prints the card's arrangements "
                                     "as JSON.");
    declare.path(declare.positional(save, "SONG.als", songText));
    declare.positional(save, "NAME", "the arrangement's name");
    // Required by itself here and not one half of a choice, since the list is what gets stored. A
    // line that parses therefore always has --sections, and the needs on the next line is met; it
    // keeps the rule visible beside the same flag on plan and render.
    CLI::Option* sections = declare.option(save, "--sections", "LIST", listText, true);
    declare.flag(save, "--via-ableset", "plays the arrangement through AbleSet's jumps")->needs(sections);
    declare.path(declare.option(save, "--user-library", "DIR", userLibraryText));

    // The variable is called remove because delete is a C++ keyword; the user types `arrange
    // delete`. The name string decides the command, so renaming the variable changes nothing on
    // the command line.
    CLI::App* remove = declare.command(arrange, "delete", Program::core,
                                       "Removes a named arrangement from the song's card and prints the card's arrangements as JSON; "
                                       "exits 1 when the card holds none of that name.");
    declare.path(declare.positional(remove, "SONG.als", songText));
    declare.positional(remove, "NAME", "the arrangement's name");
    declare.path(declare.option(remove, "--user-library", "DIR", userLibraryText));
}

// Declares commands of two kinds: those that take DIR work through a library folder, and those
// that take SET work on one finished song. scan, list and show are declared with Program::core and
// the rest with Program::full, so a new command has to choose its value too. The text of the group
// also fixes the exit codes of the batches, including 130 after Ctrl-C, and scripts may rely on
// them.
void declareLibrary(Declarations& declare, CLI::App& root)
{
    CLI::App* library = declare.group(&root, "library",
                                      "The Song Library from the command line: its songs as the library window lists them, and its "
                                      "batches, which print progress on stderr, a JSON line per song and a summary line; a batch "
                                      "exits 1 when a song it was asked to change is left as it was, and Ctrl-C stops it after the "
                                      "song in hand (exit 130).");
    const char* const folderText = "the song library's folder";
    const char* const setText = "the finished song's set";
    // Used with declare.repeatable on guide, make-consistent and restore, where each further
    // --song adds a set. Leaving the option out does not mean "no songs" but every song the batch
    // applies to.
    const char* const songText = "only this song's set (give it again for more songs); default: every song the batch applies to";

    CLI::App* scan = declare.command(library, "scan", Program::core, "Prints the songs found in DIR as a JSON array, one object per song.");
    declare.path(declare.positional(scan, "DIR", "the folder to scan"));
    declare.path(declare.option(scan, "--user-library", "DIR", userLibraryText));

    CLI::App* list = declare.command(library, "list", Program::core,
                                     "Prints the finished songs as the Song Library lists them, with their card facts and the "
                                     "unconverted count, as JSON; writes nothing unless --refresh-cards, or a rename of a song of DIR "
                                     "stopped part way, which is finished first.");
    declare.path(declare.positional(list, "DIR", folderText));
    declare.flag(list, "--refresh-cards", "rebuilds missing or stale song cards");
    declare.path(declare.option(list, "--user-library", "DIR", userLibraryText));

    CLI::App* show = declare.command(library, "show", Program::core,
                                     "Prints a finished song's detail data (sections, cues, map, tracks, returns) as JSON.");
    declare.path(declare.positional(show, "SET", setText));
    declare.path(declare.option(show, "--user-library", "DIR", userLibraryText));

    CLI::App* job = declare.command(library, "job", Program::full,
                                    "Prints the job the Song Editor opens for a finished song, as the draft `kestrova apply` takes.");
    declare.path(declare.positional(job, "SET", setText));
    declare.path(declare.option(job, "--user-library", "DIR", userLibraryText));

    CLI::App* trash = declare.command(library, "trash", Program::full,
                                      "Moves the song folder holding SET, a folder of DIR itself, to the Trash and prints it as JSON; "
                                      "the home Trash is made when missing. Exits 1 when nothing was moved.");
    declare.path(declare.positional(trash, "SET", "the song's set file"));
    // Required so that the song folder can be held against the library it should lie in. With
    // --library Music, the set Music/Song/Song.als belongs to a folder directly in Music and
    // qualifies; Music/Old/Song/Song.als lies one level deeper and does not. An option and not a
    // second positional, it also cannot be mixed up with SET.
    declare.path(declare.option(trash, "--library", "DIR", folderText, true));

    CLI::App* voice = declare.command(library, "voice", Program::full,
                                      "Gives the song its own guide voice (or takes it back to the library's): its cue names are "
                                      "re-spelled after a backup and the voice's recordings installed. Prints one JSON object.");
    declare.path(declare.positional(voice, "SET", setText));
    // One of the two has to be given: the command either sets a voice or takes it back. Without
    // the requirement, a call with SET alone would not say which is meant.
    CLI::App* which = declare.choice(voice, true);
    declare.option(which, "--family", "F", "the installed guide family the song speaks with");
    declare.flag(which, "--default", "the song speaks with the library's voice again");
    declare.path(declare.option(voice, "--user-library", "DIR", userLibraryText));

    CLI::App* guide = declare.command(library, "guide", Program::full, "Switches the songs' guide lanes, each set backed up first.");
    declare.path(declare.positional(guide, "DIR", folderText));
    // Several flags below count only with the value cues. That is written in their texts and not
    // declared with needs, because needs looks at whether an option is present and not at its
    // value; `--to drum-rack --all` therefore gets past these declarations.
    declare.option(guide, "--to", "cues|drum-rack", "the guide the songs get", true);
    declare.path(declare.repeatable(guide, "--song", "SET", songText));
    declare.flag(guide, "--all", "with --to cues, also the songs that have cues already");
    declare.flag(guide, "--count-in-sections", "with --to cues, writes the section callouts on +GUIDE deactivated (the plug-in announces them)");
    // Carries no "with --to cues", unlike --no-jump-guide below it, so by its text it applies to
    // both guides.
    declare.flag(guide, "--no-loop-guide", "leaves out the +LOOPGUIDE track");
    declare.flag(guide, "--no-jump-guide", "with --to cues, leaves out the +JUMPGUIDE track");
    declare.flag(guide, "--generate", "with --to cues, the cues speak with AbleSet's own voice instead of the family's recordings");
    declare.path(declare.option(guide, "--user-library", "DIR", userLibraryText));

    // The reading half of a pair: it reports the songs that are out of step, and make-consistent
    // below changes them. It has no --song, so it looks at the whole folder, while make-consistent
    // can be limited to single sets.
    CLI::App* consistency = declare.command(library, "consistency", Program::full,
                                            "Prints the songs out of step with the current sounds as JSON; reads only. A set that "
                                            "cannot be read is named (\"problem\") and the check exits 1.");
    declare.path(declare.positional(consistency, "DIR", folderText));
    declare.path(declare.option(consistency, "--user-library", "DIR", userLibraryText));

    CLI::App* consistent = declare.command(library, "make-consistent", Program::full,
                                           "Re-matches the songs out of step to the current sounds and rebuilds outdated cards.");
    declare.path(declare.positional(consistent, "DIR", folderText));
    declare.path(declare.repeatable(consistent, "--song", "SET", songText));
    declare.path(declare.option(consistent, "--user-library", "DIR", userLibraryText));

    CLI::App* restore = declare.command(library, "restore", Program::full,
                                        "Puts the songs' sets back from their \".als.bak\" backups (a backup that is no readable set, "
                                        "or a link out of its song folder, is refused).");
    declare.path(declare.positional(restore, "DIR", folderText));
    // Without --song the restore covers every song in DIR it applies to, so a call meant for one
    // song has to name it here.
    declare.path(declare.repeatable(restore, "--song", "SET", songText));
    declare.path(declare.option(restore, "--user-library", "DIR", userLibraryText));

    // Takes no --song, unlike the other batches that change something: the voice learns from the
    // guides of the whole folder.
    CLI::App* learn = declare.command(library, "learn", Program::full,
                                      "Teaches the chosen guide voice every unconfirmed cue the songs' guides speak clearly (a line "
                                      "per song with what it taught) and rebuilds the cards of the songs it learned from.");
    declare.path(declare.positional(learn, "DIR", folderText));
    declare.path(declare.option(learn, "--user-library", "DIR", userLibraryText));

    CLI::App* rename = declare.command(library, "rename", Program::full,
                                       "Renames one song (folder, set, stems, backup, card, sample links) after a backup; the fields "
                                       "not given are kept. Exits 1, naming the song, when the rename is refused (another Live's "
                                       "song, a name already taken, no song folder, a name the library would read back "
                                       "otherwise or too long for the song's file names, a set the rename would leave behind) or "
                                       "fails.");
    declare.path(declare.positional(rename, "SET", setText));
    // The only required field: a rename that changes just the key still has to repeat the title.
    // The other fields are optional and keep their value when they are left out.
    declare.option(rename, "--title", "T", "the new title", true);
    declare.option(rename, "--artist", "A", "the new artist");
    declare.option(rename, "--key", "K", "the new key");
    // The text sets an unusual rule: a value that is no number does not stop the rename but keeps
    // the song's tempo. A typing mistake can thus pass unnoticed, and --dry-run shows the plan
    // before anything is written.
    declare.option(rename, "--bpm", "N", "the new tempo as the name carries it, such as 120 or 92.5 (above 0); one that is no number keeps the song's");
    declare.option(rename, "--time", "n/d", "the new meter");
    declare.flag(rename, "--dry-run", "prints the plan and writes nothing");
    declare.path(declare.option(rename, "--user-library", "DIR", userLibraryText));
}

// Declares the commands for single songs and for the material around them: cards, guide cues,
// clicks, previews, builds, conversion, drafts, routing and lyrics. Several take JOB.json, the
// draft that `library job` prints, so that a song can go from the library to a draft, through
// `lyrics import` or `click import`, and back into its set with `apply`.
void declareSongCommands(Declarations& declare, CLI::App& root)
{
    CLI::App* card = declare.command(&root, "card", Program::core,
                                     "Prints the song card rebuilt from the set as JSON; with --write also writes it where the set's "
                                     "card belongs. Exits 1 when the set cannot be read or the card cannot be written.");
    declare.path(declare.positional(card, "SET", "the song's set"));
    // --check and --write are plain flags and not a choice, because all four combinations have a
    // meaning: neither prints the rebuilt card, each alone does its own part, and both together
    // report the differences and then rebuild the card.
    declare.flag(card, "--check", "prints where the card and the set differ instead (with --write the card is then rebuilt)");
    declare.flag(card, "--write", "writes the card");
    declare.path(declare.option(card, "--user-library", "DIR", userLibraryText));

    CLI::App* cues = declare.group(&root, "cues", "The cues of guide stems.");
    CLI::App* detect = declare.command(cues, "detect", Program::core,
                                       "Prints the performance cues a build hears in the guide stem as a JSON array of {name, seconds, score, duration} "
                                       "(and beat with --bpm); exits 1 when the stem cannot be read, the family is not installed or "
                                       "speech recognition gives no transcript.");
    declare.path(declare.positional(detect, "GUIDE", "the guide stem"));
    declare.path(declare.option(detect, "--user-library", "DIR", userLibraryText));
    declare.option(detect, "--family", "F", "the guide family to listen with (default: the settings', else the stock one)");
    // Optional, because a cue's time in seconds comes from the stem alone; a beat needs a tempo to
    // count with. Without this option the printed objects have no beat.
    declare.option(detect, "--bpm", "N", "the song's tempo, to give each cue's beat");
    declare.option(detect, "--engine", "audio|speech", "matches the family's recordings (audio, the default) or transcribes (speech)");
    declare.option(detect, "--threshold", "S", "the lowest score a cue is heard with, above 0 and at most 1 (default 0.85)");

    CLI::App* click = declare.group(&root, "click", "Click stems: their tempo, a click rendered, a click recording imported.");
    CLI::App* tempoMap = declare.command(click, "tempo-map", Program::core,
                                         "Prints the click stem's tempo points as a JSON array of {beat, bpm}; exits 1 when the stem "
                                         "cannot be read.");
    declare.path(declare.positional(tempoMap, "CLICK", "the click stem"));
    // Decides how the distance between clicks turns into a tempo. Clicks half a second apart are
    // 120 BPM when each is a quarter, but 60 BPM when each is an eighth. A wrong choice gives a
    // tempo that is off by a factor of two.
    declare.option(tempoMap, "--subdivision", "quarter|eighth", "what each click is (default: quarter)");
    CLI::App* render = declare.command(click, "render", Program::full,
                                       "Renders N bars of click at B BPM in n/d into a mono 32-bit float WAV at 44,100 Hz and prints "
                                       "the file. Exits 1 when no click sound is installed or the file cannot be written.");
    // These are options and not positionals, so three numbers of different meaning cannot be given
    // in the wrong order. All of them and --out are required, as a click has no song to take a
    // default from.
    declare.option(render, "--bpm", "B", "the tempo, 20 to 999 BPM", true);
    declare.option(render, "--time", "n/d", "the meter: 1 to 99 beats over 1, 2, 4, 8 or 16", true);
    declare.option(render, "--bars", "N", "the number of bars, 1 to 999", true);
    declare.path(declare.option(render, "--out", "FILE.wav", "the file to write", true));
    declare.option(render, "--family", "F", "the click family (default: the first one installed)");
    declare.path(declare.option(render, "--user-library", "DIR", userLibraryText));
    // Declares what parseClickImport reads. The exit codes in the text match the returns of
    // clickImportCommand: 2 for a hit past the last one and for a tempo out of range, 1 for a
    // draft or recording that cannot be used and for the other refusals. A new return there needs
    // a word here.
    CLI::App* import = declare.command(click, "import", Program::full,
                                       "Reads the click recording into hits and writes a stem-folder song's draft as the Sections "
                                       "tab's click import does: tempo points that follow the click, or with --normalize one steady "
                                       "tempo with warp markers. Prints {hits, bpm, audioStartSec, tempoPoints, warpMarkers}. Exits "
                                       "1, with the draft untouched, when the draft or recording cannot be used or fewer than two "
                                       "hits lie from bar 1 on; 2 for a hit past the last or a tempo outside 20 to 400 BPM.");
    // The name string is also the key for looking the value up: parseClickImport asks for "CLICK",
    // "--job" and "--bar1-hit" by these spellings. Renaming one here without changing the lookup
    // would separate the two, and the compiler would not notice.
    declare.path(declare.positional(import, "CLICK", "the click recording"));
    declare.path(declare.option(import, "--job", "JOB.json", "the song's job draft", true));
    declare.option(import, "--subdivision", "quarter|eighth", "what each click is (default: quarter)");
    // Counted from 1 for the user, while the import counts from 0, so --bar1-hit 1 becomes index
    // 0. Zero, fractions and negative numbers are turned down when the options are parsed; a
    // number past the last hit is turned down after the recording has been analysed.
    declare.option(import, "--bar1-hit", "N", "the hit bar 1 falls on, counted from 1 (default: as imported before, else the first)");
    // Both ends are excluded: 0.5 itself is refused. The same limits stand in the usage message of
    // parseClickImport, while the check uses maxRestoredNudge, so a change to that constant has to
    // reach both texts.
    declare.option(import, "--nudge", "SECONDS", "bar 1's slide from the hit, more than -0.5 and less than 0.5");
    // Has three states, which is why it is not a plain option. Left out, the tempo points follow
    // the click; `--normalize` alone arrives as an empty value and keeps the click's own tempo;
    // `--normalize 92` sets 92 BPM. A tempo outside 20 to 400, such as 15, is a usage error.
    declare.optionalValue(import, "--normalize", "BPM", "one steady tempo (BPM, else the click's) with warp markers");

    CLI::App* preview = declare.group(&root, "preview", "The preview mixes of songs and their cache.");
    CLI::App* mix = declare.command(preview, "render", Program::full,
                                    "Finds the song's stem mix in the preview cache or renders it there, copies it to FILE when "
                                    "given, and prints the mix's path (or FILE). Exits 1 when the song has no stems or they cannot "
                                    "be mixed.");
    declare.path(declare.positional(mix, "SONG_FOLDER", "the song's folder"));
    // Only adds a copy: the mix is found or rendered in the cache either way. The printed path is
    // then FILE, and without the option it is the cached mix.
    declare.path(declare.option(mix, "--out", "FILE", "where to copy the mix"));
    CLI::App* cache = declare.command(preview, "cache", Program::full, "Prints the preview caches' report as JSON.");
    declare.flag(cache, "--prune", "first tidies the caches as a launch of the app does, printing its lines");

    CLI::App* build = declare.command(&root, "build", Program::core,
                                      "Builds the MultiTracks download SOURCE (its folder or its set), or else the folder of stems "
                                      "SOURCE, into the song library and prints the song folder and the set as JSON. Exits 1 when "
                                      "SOURCE is neither or the build fails.");
    // One argument for two kinds of source. By the text a MultiTracks download is tried first, and
    // a folder counts as plain stems only if it is no download. A folder that could pass for both
    // is therefore built as a download.
    declare.path(declare.positional(build, "SOURCE", "a MultiTracks download (its folder or its set) or a folder of stems"));
    // No default, so a song does not land in a library the user did not name. `convert` below
    // demands it in the same way.
    declare.path(declare.option(build, "--library", "DIR", "the song library the song goes into", true));
    declare.option(build, "--title", "T", "the song's title");
    declare.option(build, "--artist", "A", "the song's artist");
    declare.option(build, "--key", "K", "the song's key");
    declare.option(build, "--bpm", "N", "the song's tempo");
    declare.option(build, "--time", "n/d", "the song's meter, such as 4/4 or 6/8");
    declare.path(declare.option(build, "--user-library", "DIR", userLibraryText));
    declare.path(declare.option(build, "--ableset", "DIR", "the AbleSet folder whose pieces go beside the set (when the sound library names none)"));
    declare.path(declare.option(build, "--lyrics", "FILE", "a lyrics chart that becomes the \"Lyrics +LYRICS\" lane"));
    declare.flag(build, "--speech", "has a download's guide stem transcribed too");

    // Unlike build, takes several sources and goes the way of the app, from adding the folders to
    // converting the songs that are ready. Status lines go to stderr and the JSON objects are
    // printed apart from them, one per song, so a script can read the results without filtering
    // out the progress.
    CLI::App* convert = declare.command(&root, "convert", Program::full,
                                        "Adds each source folder as the app does, answers the offer to unzip downloads from the flag "
                                        "(not now without one), prints the status lines to stderr, converts every ready song unless "
                                        "--dry-run and prints one JSON object per song. Exits 1 when a song failed.");
    declare.path(declare.positionals(convert, "SOURCE", "the folders of downloads or stems"));
    declare.path(declare.option(convert, "--library", "DIR", "the song library the songs go into", true));
    declare.path(declare.option(convert, "--user-library", "DIR", userLibraryText));
    // Declared with false, because giving none is an answer too: the zips are then left for now.
    // The three flags exclude each other, and --unzip-trash already includes the unzipping, so it
    // is not combined with --unzip.
    CLI::App* zips = declare.choice(convert, false);
    declare.flag(zips, "--unzip", "unzips zipped downloads");
    declare.flag(zips, "--unzip-trash", "unzips zipped downloads and moves the zips to the Trash");
    declare.flag(zips, "--no-unzip", "leaves zipped downloads zipped");
    // Fills gaps only: a song that already has an artist keeps it, so one value can be given for a
    // mixed list of sources.
    declare.option(convert, "--artist", "A", "the artist of every song that has none");
    declare.flag(convert, "--dry-run", "adds the songs and prints them without converting");

    CLI::App* apply = declare.command(&root, "apply", Program::full,
                                      "Writes the edits of the job's draft into its built song as the app's \"Apply changes\" does and "
                                      "prints what was written as JSON: the song as the Song Library opens it is what the draft is "
                                      "measured against, so a draft that changes only the tags writes only the song's card. A "
                                      "download's own set is never rewritten. Exits 1 when the draft cannot be read or the apply "
                                      "stopped.");
    declare.path(declare.positional(apply, "JOB.json", "the job's draft"));
    // Replaces the set named in the draft for this call, which helps when the song's folder has
    // moved since the draft was written. Without it the draft has to name the set itself.
    declare.path(declare.option(apply, "--set", "SET", "the built song's set (default: the draft's)"));
    declare.path(declare.option(apply, "--user-library", "DIR", userLibraryText));

    CLI::App* routing = declare.group(&root, "routing",
                                      "The app's places with their returns and routing rules, read from its settings and never "
                                      "written.");
    // Taken before or after the subcommand, as the settings are read before either runs.
    routing->fallthrough();
    // Declared on the group, so that places and apply share one option and neither declares it
    // again.
    declare.path(declare.option(routing, "--user-library", "DIR", userLibraryText));
    declare.command(routing, "places", Program::full,
                    "Prints the places with their returns (name, output code, label) and routing rules, and the active place, as "
                    "JSON.");
    CLI::App* route = declare.command(routing, "apply", Program::full,
                                      "Puts a place's returns and routing on the built song's stem tracks, behind its \".als.bak\" "
                                      "backup, rebuilds its card and prints what was done as JSON. Exits 1 for an unknown place "
                                      "(listing the places) or a set that cannot be read.");
    declare.path(declare.positional(route, "SONG.als", "the built song's set"));
    // Optional, since there is an active place to fall back on. An unknown name makes the command
    // exit 1 with a list of the places, and does not fall back to the active one.
    declare.option(route, "--place", "NAME", "the place (default: the active one); names are compared ignoring case");
    declare.flag(route, "--dry-run", "writes nothing");

    CLI::App* lyrics = declare.group(&root, "lyrics", "The lyric lanes of a job draft.");
    CLI::App* timing = declare.command(lyrics, "timing", Program::full,
                                       "Prints the rows the lyric timing sheet shows for a lane of the job as JSON {lane, rows}; "
                                       "writes nothing. Exits 1 when the draft cannot be read or has no such lane.");
    declare.path(declare.positional(timing, "JOB.json", "the job's draft"));
    // One lane per call, as the output has the form {lane, rows}; the --lane of lyrics import
    // below is repeatable, because one chart can fill several lanes.
    declare.option(timing, "--lane", "NAME", "the lyric lane (default: the first)");
    CLI::App* chartImport = declare.command(lyrics, "import", Program::full,
                                            "Does with the chart what the Lyrics tab does: a song map fills the section notes, any "
                                            "other chart the named lanes, else the lanes the tab would tick. Prints the changed draft, "
                                            "or with --write replaces JOB.json and prints what was filled. Exits 1 when the draft or "
                                            "the chart cannot be used; the draft is then untouched.");
    declare.path(declare.positional(chartImport, "JOB.json", "the job's draft"));
    declare.path(declare.positional(chartImport, "CHART", "the chart, a PDF or a text file in the chart format"));
    // Each further --lane adds a lane. Giving none leaves the choice to the rule of the tab, and
    // for a song map the text speaks of the section notes instead of lanes.
    declare.repeatable(chartImport, "--lane", "NAME", "a lane of the song by its exact name, or Lyrics, Chords or Numbers");
    declare.flag(chartImport, "--keep-song-info", "keeps the song's title, artist, tempo, time and key");
    declare.flag(chartImport, "--keep-notes", "keeps the section notes");
    declare.path(declare.option(chartImport, "--user-library", "DIR", userLibraryText));
    // Without this flag the changed draft is only printed and JOB.json stays as it is. With it,
    // the output changes as well: the command then prints what was filled and not the draft.
    declare.flag(chartImport, "--write", "replaces JOB.json atomically");
}

// Declares two groups that keep their data in the User Library: the guide families and clicks, and
// the initials of artists. Both declare --user-library once on the group and let it be given after
// the subcommand too.
void declarePacks(Declarations& declare, CLI::App& root)
{
    CLI::App* packs = declare.group(&root, "packs",
                                    "The guide voices and clicks of the User Library; each prints JSON and exits 1 when a family is "
                                    "not installed or a name, file or archive is refused (the message names it).");
    // Has to stand before the commands are made: a CLI11 subcommand takes over this setting from
    // its parent when it is created. Moved to the end of the block, `packs list --user-library
    // DIR` would no longer find the option of the group.
    packs->fallthrough();
    declare.path(declare.option(packs, "--user-library", "DIR", userLibraryText));
    CLI::App* install = declare.command(packs, "install", Program::core,
                                        "Installs the stock guide voices and clicks, as a first start of the app does; exits 1 when "
                                        "the stock guides are still missing afterwards.");
    // Needed only to replace what is there already; a first installation works without it.
    declare.flag(install, "--force", "installs them again over what is there");
    declare.command(packs, "list", Program::core, "Lists the installed guide families.");
    CLI::App* import = declare.command(packs, "import", Program::core,
                                       "Imports a folder or .zip of guide cues as families; exits 1 when it held none.");
    declare.path(declare.positional(import, "SOURCE", "the folder or .zip"));
    CLI::App* rack = declare.command(packs, "import-rack", Program::core,
                                     "Imports a guide Drum Rack as a family and prints the report; exits 1 naming the cues that "
                                     "could not be written.");
    declare.path(declare.positional(rack, "PRESET", "the Drum Rack preset"));
    declare.option(rack, "--family", "PATH", "the family to make (default: named after the rack)");
    // Repeatable, like --drop and --cue below, so a rack whose samples lie in several folders can
    // be imported in one call. Only this one of the three is marked as a path; the others hold the
    // names of cues and pads.
    declare.path(declare.repeatable(rack, "--search", "DIR", "a folder to look for the rack's samples in"));
    declare.repeatable(rack, "--drop", "CUE", "a cue to leave out");
    // Gives one pad its cue, written as PAD=NAME, and is repeated for each further pad. Together
    // with --dry-run the assignments can be tried out first, as the report is then printed without
    // writing the family.
    declare.repeatable(rack, "--cue", "PAD=NAME", "the cue a pad says");
    declare.flag(rack, "--dry-run", "prints the report and writes nothing");
    CLI::App* family = declare.command(packs, "family", Program::core,
                                       "Prints the family lined up against the cue vocabulary and the other family's cues.");
    declare.positional(family, "FAMILY", "the guide family");
    declare.option(family, "--compare", "OTHER", "a family to compare with");
    CLI::App* answer = declare.command(packs, "answer", Program::core,
                                       "Stores which recording says a cue; without RECORDING the answer is removed.");
    declare.positional(answer, "FAMILY", "the guide family");
    declare.positional(answer, "CUE", "the cue");
    // Optional, and its absence has a meaning: `packs answer FAMILY CUE` removes the stored
    // answer. A script that passes an empty list of arguments for the recording therefore deletes
    // where it meant to set.
    declare.positional(answer, "RECORDING", "the recording that says it", false);
    CLI::App* newFamily = declare.command(packs, "new-family", Program::core, "Makes an empty family for your own recordings.");
    declare.positional(newFamily, "NAME", "the family's name");
    CLI::App* recording = declare.command(packs, "add-recording", Program::core,
                                          "Adds your recording of a cue to the family, in \"_Imported\".");
    declare.positional(recording, "FAMILY", "the guide family");
    declare.positional(recording, "CUE", "the cue it says");
    // The only argument of this command that is a path. FAMILY and CUE are names, and the file
    // comes last, so the order reads family, cue, recording.
    declare.path(declare.positional(recording, "FILE", "the recording"));

    CLI::App* initials = declare.group(&root, "initials",
                                       "The initials set for artists whose rule-made ones read wrong, in the User Library's "
                                       "\"artist-initials.json\". Each prints the stored artist-to-initials object afterwards; "
                                       "without a subcommand it is listed. Exits 1 when the file cannot be written.");
    // As in packs, set before the subcommands are made, so that each of them passes --user-library
    // on to the group.
    initials->fallthrough();
    declare.path(declare.option(initials, "--user-library", "DIR", userLibraryText));
    CLI::App* list = declare.command(initials, "list", Program::core, "Prints the stored initials.");
    // Makes `initials` without a subcommand behave like `initials list`. The list command has to
    // exist before it can be named here.
    declare.defaultTo(initials, list);
    // An artist has one entry whatever the spelling: setting the initials again replaces the
    // stored ones and does not add a second entry beside them.
    CLI::App* set = declare.command(initials, "set", Program::core, "Sets an artist's initials, replacing any spelling of the same artist.");
    declare.positional(set, "ARTIST", "the artist");
    declare.positional(set, "INITIALS", "the initials");
    CLI::App* remove = declare.command(initials, "remove", Program::core, "Takes the artist back to the rule.");
    declare.positional(remove, "ARTIST", "the artist");
}

// Declares reading a chart, talking to Live and building set lists, which share no options. `chart
// read` is the only command declared with Program::pdf, as it has to read PDF files as well as
// text.
void declareSetLists(Declarations& declare, CLI::App& root)
{
    CLI::App* chart = declare.group(&root, "chart", "Chord charts.");
    CLI::App* read = declare.command(chart, "read", Program::pdf,
                                     "Prints the chart read from the PDF or text file as JSON (format, title, artist, key, bpm, "
                                     "timeSig, arrangement, sections with their lines and cues, notes, warnings, body); exits 1 "
                                     "when the file is no readable chart.");
    declare.path(declare.positional(read, "FILE", "the chart"));
    // Has an effect only without --import: chartReadCommand answers an import and returns before
    // it looks at the diagnostics. Given together, the two flags print no reports and no message
    // about it.
    declare.flag(read, "--diagnostics", "adds the reports on how it reads");
    // Changes how a failure is reported, not just how the chart is read. With it, chartReadCommand
    // prints the reason as a JSON object; without it, the reason goes to stderr as plain text. The
    // exit code is 1 both ways.
    declare.flag(read, "--import", "reads it as a chart review does: a PDF that opens is a chart (one without text too) with its "
                               "\"pdf\"; prints {\"error\": sentence} when it cannot");

    CLI::App* link = declare.group(&root, "link",
                                   "Asks the companion script inside Live; exits 1 when no reply comes in time or the reply cannot "
                                   "be read.");
    // Placed before the commands for the same reason as in packs. The address and --timeout belong
    // to the group, so ping, scene and sections need not declare them.
    link->fallthrough();
    declare.positional(link, "HOST:PORT", "the companion's address; HOST is a dotted-decimal IPv4 address");
    declare.option(link, "--timeout", "S", "seconds to wait for the reply (default 2)");
    declare.command(link, "ping", Program::core, "Prints the companion's reply to a ping.");
    declare.command(link, "scene", Program::core, "Prints Live's scene as JSON.");
    // The only link command with positionals of its own. START and END are declared in that order
    // and both are needed, as they mark off the song whose sections are asked for.
    CLI::App* sections = declare.command(link, "sections", Program::core, "Prints the sections of the song between START and END as JSON.");
    declare.positional(sections, "START", "the song's start");
    declare.positional(sections, "END", "the song's end");

    CLI::App* setlist = declare.group(&root, "setlist", "Set lists: built into one set, and read back from one.");
    // The counterpart of build below: it takes a finished set and recovers the rows from it. It
    // prints a JSON array, while build reads an object with "items", so its output is not a
    // SETLIST.json as it stands.
    CLI::App* rows = declare.command(setlist, "rows", Program::core,
                                     "Prints the set-list rows read back from a built set as a JSON array (songs and click loops "
                                     "with their sections, AbleSet marks, transitions and layout); exits 1 when the set cannot be "
                                     "read.");
    declare.path(declare.positional(rows, "SET.als", "the built set"));
    declare.path(declare.option(rows, "--user-library", "DIR", userLibraryText));
    CLI::App* build = declare.command(setlist, "build", Program::core,
                                      "Builds the set list into one set and prints the build's report as JSON; the steps go to "
                                      "stderr. SETLIST.json is {\"items\": [...]}, each item {\"song\": PATH} with an optional "
                                      "\"arrangement\", \"transpose\" and \"titleOverride\", or {\"clickLoop\": {\"name\", \"bars\", "
                                      "\"bpm\", \"time\", \"countIn\", \"key\"}}. Exits 1 when an item cannot be read (naming it) or "
                                      "the build fails.");
    declare.path(declare.positional(build, "SETLIST.json", "the set list"));
    // Needed for relative song paths: with --library Music, the item {"song": "Song/Song.als"}
    // means Music/Song/Song.als. It is required for every list, even one that holds only click
    // loops.
    declare.path(declare.option(build, "--library", "DIR", "the folder relative song paths are read from", true));
    declare.path(declare.option(build, "--out", "SET.als", "the set to write", true));
    // Decides whether the intermediate files can be looked at later: a folder named here is kept
    // after the build, while the default is a temporary one.
    declare.path(declare.option(build, "--work", "DIR", "the folder to build in, kept afterwards (default: a temporary one)"));
    declare.path(declare.option(build, "--template", "T.als", "the set template to merge onto"));
    declare.option(build, "--live", "11|12", liveText);
    declare.path(declare.option(build, "--user-library", "DIR", userLibraryText));
}

}  // namespace

// Attaches all commands to the root. The functions hand nothing to each other, and options tied
// together by needs or a choice lie within one function, so a new group can be added without
// regard to the others. A function that is not called here leaves its commands unknown to both the
// parser and the help.
void declareCommands(Declarations& declare, CLI::App& root)
{
    declareSetCommands(declare, root);
    declareMerge(declare, root);
    declareArrange(declare, root);
    declareLibrary(declare, root);
    declareSongCommands(declare, root);
    declarePacks(declare, root);
    declareSetLists(declare, root);
}

}  // namespace kestrova::cli
