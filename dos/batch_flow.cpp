/*
 * Follows a batch file without running it, to tell which lines can be reached and which commands
 * can act for the values the variable CONFIG may have. FollowBatch works through pairs of a line
 * and a value: ReadConditions weighs the line's IFs, and the result leads to the next line, to a
 * GOTO's label or to a new value of CONFIG. Where a condition or a value can't be known, the ways
 * it could go are followed. FirstLineConfig gives the value a batch file sets in its first line,
 * and LinesThatRun reduces a file to the lines that matter for one value.
 */
#include "dos/batch_flow.h"

#include <map>
#include <set>
#include <utility>

#include "dos/batch_lines.h"
#include "dos/dos_menu.h"

namespace {

// Unknown means the condition may go either way when the file runs. False is the only answer that
// rules a command out, so doubt must never be turned into it.
enum class Truth { False, True, Unknown };

// The entry for "not known" is counted too, so fifteen known values are told apart. The limit also
// bounds the work: each line is visited at most sixteen times.
constexpr size_t kMaxValues = 16;   // values of CONFIG followed apart; more are "not known"

bool HasPercent(std::string_view s) { return s.find('%') != std::string_view::npos; }

bool NamesConfig(std::string_view s) { return UpperAscii(s).find("%CONFIG%") != std::string::npos; }

// The condition of IF a==b with CONFIG's value (nullptr: not known).
Truth Compare(std::string_view left, std::string_view right, const std::string* config) {
    if ((NamesConfig(left) || NamesConfig(right)) && !config) return Truth::Unknown;
    const std::string a = config ? PutConfig(std::string(left), *config) : std::string(left);
    const std::string b = config ? PutConfig(std::string(right), *config) : std::string(right);
    // A percent sign still there after CONFIG is filled in belongs to something whose value isn't
    // known here, so even two sides with the same text stay undecided.
    if (HasPercent(a) || HasPercent(b)) return Truth::Unknown;
    // Letter case and quotes count, as in DOS: with CONFIG as GAMES, "%CONFIG%"=="GAMES" holds and
    // "%CONFIG%"=="Games" does not.
    return a == b ? Truth::True : Truth::False;
}

// One false condition settles a chain of IFs even if another is unknown.
Truth Both(Truth a, Truth b) {
    if (a == Truth::False || b == Truth::False) return Truth::False;
    return a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown;
}

Truth Not(Truth t) { return t == Truth::Unknown ? t : t == Truth::True ? Truth::False : Truth::True; }

bool WordIs(std::string_view line, const LineSpan& w, std::string_view upper) {
    return w.found && UpperAscii(w.in(line)) == upper;
}

// A line's IF conditions, taken together, and the command they guard.
struct Guarded {
    Truth truth = Truth::True;
    LineSpan command;
};

// Walks the nested IFs from left to right, folding each condition into `truth`, until a word that
// isn't IF is left as the command. A blank line or a label comes back true with no command, so
// callers must test command.found as well.
Guarded ReadConditions(std::string_view line, const std::string* config) {
    Guarded g;
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '@')) ++at;
    if (at >= line.size() || line[at] == ':') return g;
    LineSpan w = NextWord(line, at);
    for (int depth = 0; WordIs(line, w, "IF") && depth < 8; ++depth) {
        size_t from = w.at + w.length;
        LineSpan word = NextWord(line, from);
        bool negate = false;
        if (WordIs(line, word, "NOT")) {
            negate = true;
            from = word.at + word.length;
            word = NextWord(line, from);
        }
        if (!word.found) return {Truth::False, {}};
        Truth t = Truth::Unknown;
        LineSpan next;
        // These depend on the run itself, so `t` stays Unknown; the operand is read only to find
        // where the rest of the line begins.
        if (WordIs(line, word, "ERRORLEVEL") || WordIs(line, word, "EXIST")) {
            const LineSpan operand = NextWord(line, word.at + word.length);
            if (!operand.found) return {Truth::False, {}};
            next = NextWord(line, operand.at + operand.length);
        } else {
            size_t start = from;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
            const LineSpan right = CompareRight(line, start);
            if (!right.found) return {Truth::False, {}};   // a syntax error: nothing runs
            // Blanks before the == are not part of the left side: in IF %CONFIG% == GAMES it is
            // "%CONFIG%" without the space.
            std::string_view left = line.substr(start, line.find("==", start) - start);
            while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.remove_suffix(1);
            t = Compare(left, right.in(line), config);
            next = NextWord(line, right.at + right.length);
        }
        // NOT applies to its own condition before the chain is joined. In IF NOT ERRORLEVEL 1 IF
        // A==B the first is unknown and the second false, so the whole is false.
        g.truth = Both(g.truth, negate ? Not(t) : t);
        w = next;
    }
    g.command = w;
    return g;
}

}  // namespace

std::string PutConfig(std::string text, const std::string& value) {
    // The search goes on behind the inserted value, so a value that itself holds %CONFIG% is not
    // filled in again, which would never end. The 8 is the length of "%CONFIG%".
    for (size_t at = 0; (at = UpperAscii(text).find("%CONFIG%", at)) != std::string::npos; at += value.size())
        text.replace(at, 8, value);
    return text;
}

std::optional<std::string> FirstLineConfig(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    const std::string& line = lines.front();
    const LineSpan w = CommandWord(line);
    // SET must be the first word, with only blanks or @ before it; a SET behind an IF might not
    // run and doesn't count.
    if (!WordIs(line, w, "SET") || w.at != line.find_first_not_of(" \t@")) return std::nullopt;
    size_t at = w.at + w.length;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (UpperAscii(std::string_view(line).substr(at, 7)) != "CONFIG=") return std::nullopt;
    // The rest of the line is taken as it stands: "@SET config=GAMES" gives "GAMES". "SET CONFIG="
    // gives an empty string, which differs from no value found.
    return line.substr(at + 7);
}

// A work list of line and value pairs, each taken up once, so a batch file that loops by GOTO
// still comes to an end here. `reached` marks the lines control can come to, `acts` those whose
// command may run; an empty `start` means CONFIG isn't known at the outset.
BatchFlow FollowBatch(const std::vector<std::string>& lines, const std::optional<std::string>& start) {
    BatchFlow flow;
    const size_t n = lines.size();
    flow.reached.assign(n, false);
    flow.acts.assign(n, false);
    flow.config.assign(n, std::nullopt);
    std::vector<bool> mixed(n, false);

    // The first label of each key (GOTO finds the first), and every such label.
    std::map<std::string, size_t> labels;
    for (size_t i = 0; i < n; ++i) {
        const LineSpan l = LabelName(lines[i]);
        // emplace leaves a key that is already there, which keeps the first of several labels with
        // the same key.
        if (l.found && l.length > 0) labels.emplace(LabelKey(l.in(lines[i])), i);
    }

    // The values CONFIG takes; 0 stands for "not known".
    std::vector<std::optional<std::string>> values{std::nullopt};
    auto valueIndex = [&](const std::optional<std::string>& v) -> size_t {
        // A value that holds a percent sign depends on something unknown, so it shares entry 0
        // with the missing one.
        if (!v || HasPercent(*v)) return 0;
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i] == v) return i;
        if (values.size() >= kMaxValues) return 0;
        values.push_back(v);
        return values.size() - 1;
    };
    std::set<std::pair<size_t, size_t>> seen;
    std::vector<std::pair<size_t, size_t>> work;
    auto go = [&](size_t line, size_t value) {
        // A line number past the end is where the batch file ends, so nothing is queued for it.
        if (line < n && seen.insert({line, value}).second) work.push_back({line, value});
    };
    go(0, valueIndex(start));
    std::set<size_t> missing, unknown;
    std::set<size_t> everyLabel;   // values for which every label is on the way already
    while (!work.empty()) {
        const auto [i, v] = work.back();
        work.pop_back();
        const std::string& line = lines[i];
        // Points into `values`, which valueIndex may move when it adds one; `config` must not be
        // used after that call further down.
        const std::string* config = values[v] ? &*values[v] : nullptr;
        if (!flow.reached[i]) {
            flow.reached[i] = true;
            flow.config[i] = values[v];
        } else if (flow.config[i] != values[v]) {
            mixed[i] = true;
        }
        if (LabelName(line).found) {
            go(i + 1, v);
            continue;
        }
        const Guarded g = ReadConditions(line, config);
        if (g.truth != Truth::False && g.command.found) flow.acts[i] = true;
        if (g.truth == Truth::False || !g.command.found) {
            go(i + 1, v);
            continue;
        }
        const std::string word = UpperAscii(g.command.in(line));
        if (word == "GOTO") {
            // If the condition may fail, the line below is reached as well; a GOTO that surely
            // runs never falls through.
            if (g.truth == Truth::Unknown) go(i + 1, v);
            const LineSpan target = GotoTarget(line.substr(g.command.at));
            // The target's position counts from the command and not from the start of the line, so
            // it must be read from the same substring.
            std::string name = target.found ? std::string(target.in(line.substr(g.command.at))) : std::string();
            if (config) name = PutConfig(name, *config);
            // Where the jump leads can't be told, so each label is followed with this value, once
            // per value. With CONFIG as GAMES, GOTO %CONFIG% is no such case: the name becomes
            // GAMES.
            if (name.empty() || HasPercent(name)) {
                unknown.insert(i);
                if (everyLabel.insert(v).second)
                    for (const auto& [key, at] : labels) go(at, v);
                continue;
            }
            const auto found = labels.find(LabelKey(name));
            // DOS ends a batch file whose label isn't found, so no line is queued.
            if (found == labels.end())
                missing.insert(i);
            else
                go(found->second, v);
            continue;
        }
        if (word == "SET") {
            const size_t after = g.command.at + g.command.length;
            size_t at = after;
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            if (UpperAscii(std::string_view(line).substr(at, 7)) == "CONFIG=") {
                const size_t set = valueIndex(line.substr(at + 7));
                // Behind a condition that may fail, CONFIG could hold the old value or the new
                // one, so the next line is followed with "not known".
                go(i + 1, g.truth == Truth::True ? set : 0);
                continue;
            }
        }
        go(i + 1, v);
    }
    for (size_t i = 0; i < n; ++i)
        if (mixed[i]) flow.config[i] = std::nullopt;
    // The sets are sorted, so both lists come out in line order; LinesThatRun takes the front as
    // the lowest line.
    flow.missingLabels.assign(missing.begin(), missing.end());
    flow.unknownJumps.assign(unknown.begin(), unknown.end());
    return flow;
}

std::vector<std::string> LinesThatRun(const std::vector<std::string>& lines, const std::string& value) {
    const BatchFlow flow = FollowBatch(lines, value);
    // After the first jump that can't be followed, the lines below are kept whether reached or
    // not. With no such jump this is the number of lines, which no index exceeds.
    const size_t restFrom = flow.unknownJumps.empty() ? lines.size() : flow.unknownJumps.front();
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool idle = flow.reached[i] && !flow.acts[i] && CommandWord(lines[i]).found;   // an IF that never holds
        // For the value GAMES, a reached line IF "%CONFIG%"=="WORK" WIN is dropped because its
        // command never acts. A reached line without a command stays.
        if (i > restFrom || (flow.reached[i] && !idle)) out.push_back(lines[i]);
    }
    return out;
}
