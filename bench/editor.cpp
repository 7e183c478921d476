// The editor on lines of 100 and of 1,000,000 characters: processor time of
// each command (one editor pass: the command, the display pass, the indicator
// and the cursor), and how many video cells it wrote and changed, in the text
// area and in the frame (indicator, scroll bar). Runs the real editor loop on
// the test platform; every step of the key script is measured from the idle
// wait that delivers it to the next one.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/edit_text.h"
#include "platform/pc_keys.h"
#include "tests/support/test_platform.h"
#include "services/library_state.h"
#include "widgets/display_setup.h"

namespace {

constexpr int kReps = 200;
constexpr int kInView = 70;   // steps that keep the cursor inside the first window width
constexpr uint8_t kPoison = 0xEE;   // an attribute the editor never writes

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct StepFigures {
    double seconds = 0;
    int textWritten = 0, textChanged = 0;
    int frameWritten = 0, frameChanged = 0;
};

// The test platform, measuring the work between two idle waits. Before each
// step the attribute bytes are poisoned, so that a cell written with the
// same contents still counts as written; afterwards they are put back.
class MeasuringPlatform : public TestPlatform {
public:
    using TestPlatform::TestPlatform;
    std::vector<StepFigures> figures;   // [i]: the work after step i was delivered

    void idle() override {
        const double now = CpuSeconds();
        if (started_) figures.push_back(measure(now - since_));
        before_ = video;
        for (size_t i = 1; i < video.size(); i += 2) video[i] = kPoison;
        started_ = true;
        TestPlatform::idle();
        since_ = CpuSeconds();
    }

private:
    bool started_ = false;
    double since_ = 0;
    std::vector<uint8_t> before_;

    StepFigures measure(double seconds) {
        StepFigures f;
        f.seconds = seconds;
        const DisplayInfo d = display();
        for (int r = 1; r <= d.rows; ++r)
            for (int c = 1; c <= d.cols; ++c) {
                const size_t i = (static_cast<size_t>(r - 1) * d.cols + (c - 1)) * 2;
                const bool written = video[i + 1] != kPoison;
                if (!written) video[i + 1] = before_[i + 1];
                const bool changed = video[i] != before_[i] || video[i + 1] != before_[i + 1];
                const bool text = r >= 2 && r <= d.rows - 1 && c >= 2 && c <= d.cols - 1;
                (text ? f.textWritten : f.frameWritten) += written;
                (text ? f.textChanged : f.frameChanged) += changed;
            }
        return f;
    }
};

using Script = std::vector<KeyEvent>;

Script Keys(KeyEvent k, int n) { return Script(static_cast<size_t>(n), k); }

struct Scenario {
    const char* name;
    std::string line;
    Script setup;        // brings the cursor where the command is measured
    Script measured;     // one command, repeated
};

// Runs the editor on setup + measured + ESC; returns the figures of the
// measured steps.
std::vector<StepFigures> Run(const Scenario& s) {
    TempDir tmp;
    MeasuringPlatform host(tmp.path());
    AttachLibrary(host);
    UiBlock ui;
    SetupDisplay(ui);
    ui.winTop = 1, ui.winLeft = 1, ui.winBottom = 25, ui.winRight = 80;
    ui.frameStyle = 4;
    ui.widgetMode = 1;
    LineArray lines(kLineArrayLast + 1);
    lines[1] = s.line;
    lines[2] = "second line";
    for (const KeyEvent& k : s.setup) host.key(k);
    for (const KeyEvent& k : s.measured) host.key(k);
    host.key(KeyForChar(27));
    EditText(ui, "bench", lines, {"", std::string(1, '\x1b')});
    // Idle waits before the first step: none are counted (the first idle
    // delivers step 0 and starts the first measurement).
    std::vector<StepFigures> out;
    const size_t from = s.setup.size();
    for (size_t i = from; i < from + s.measured.size() && i < host.figures.size(); ++i) out.push_back(host.figures[i]);
    return out;
}

void Report(const Scenario& s) {
    std::vector<StepFigures> f = Run(s);
    if (f.empty()) return;
    std::vector<double> t;
    for (const auto& x : f) t.push_back(x.seconds);
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (double x : t) sum += x;
    // The cell counts of the typical (median-time) step.
    const StepFigures& m = f[f.size() / 2];
    std::printf("%-52s %9.1f %9.1f %9.1f   %5d %5d   %5d %5d\n", s.name, t[t.size() / 2] * 1e6, sum / t.size() * 1e6,
                t.back() * 1e6, m.textWritten, m.textChanged, m.frameWritten, m.frameChanged);
}

std::string Line(size_t n) {
    std::string s(n, 'x');
    for (size_t i = 0; i < n; i += 7) s[i] = static_cast<char>('a' + (i / 7) % 26);
    return s;
}

}  // namespace

int main() {
    const KeyEvent right = ExtKey(scan::Right), left = ExtKey(scan::Left), end = ExtKey(scan::End),
                   home = ExtKey(scan::Home), del = ExtKey(scan::Del), ins = ExtKey(scan::Ins),
                   f2 = ExtKey(scan::F2), ctrlRight = ExtKey(scan::CtrlRight), down = ExtKey(scan::Down),
                   up = ExtKey(scan::Up);
    const KeyEvent typeX = KeyForChar('X');

    std::printf("Editor, one pass per command, %d repetitions each (processor time in microseconds;\n", kReps);
    std::printf("video cells written and changed, in the text area and in the frame)\n\n");
    std::printf("%-52s %9s %9s %9s   %5s %5s   %5s %5s\n", "command", "median", "mean", "max", "textW", "textC",
                "frmW", "frmC");
    for (size_t len : {size_t{100}, size_t{1000000}}) {
        std::string line = Line(len);
        std::string withBlank = line;
        withBlank[len / 2] = ' ';
        const std::string n = len == 100 ? " (100)" : " (1,000,000)";
        auto name = [&](const char* what) { return std::string(what) + n; };
        // Typing and moves inside the first window width keep the view; at the
        // end of a long line every typed character scrolls it by one column.
        const std::vector<std::pair<std::string, Scenario>> scenarios = {
            {name("no command (F2)"), {nullptr, line, {}, Keys(f2, kReps)}},
            {name("Right within the view"), {nullptr, line, {}, Keys(right, kInView)}},
            {name("Left within the view"), {nullptr, line, Keys(right, kInView), Keys(left, kInView)}},
            {name("Down and Up"), {nullptr, line, {}, [&] {
                 Script s;
                 for (int i = 0; i < kReps / 2; ++i) s.push_back(down), s.push_back(up);
                 return s;
             }()}},
            {name("End from column 1"), {nullptr, line, {}, {end}}},
            {name("End and Home at the line end"), {nullptr, line, {end}, [&] {
                 Script s;
                 for (int i = 0; i < kReps / 2; ++i) s.push_back(home), s.push_back(end);
                 return s;
             }()}},
            {name("Home stepping back from the end"), {nullptr, line, {end}, Keys(home, kReps)}},
            {name("type, insert, columns 1 to 70"), {nullptr, line, {ins}, Keys(typeX, kInView)}},
            {name("type, overwrite, columns 1 to 70"), {nullptr, line, {}, Keys(typeX, kInView)}},
            {name("type, insert, at the end (view scrolls)"), {nullptr, line, {ins, end}, Keys(typeX, kReps)}},
            {name("type, insert, mid-line (view scrolls)"), {nullptr, withBlank, {ins, ctrlRight}, Keys(typeX, kReps)}},
            {name("Del in column 1"), {nullptr, line, {}, Keys(del, kInView)}},
            {name("Del mid-line"), {nullptr, withBlank, {ctrlRight}, Keys(del, kInView)}},
        };
        for (const auto& [label, sc] : scenarios) {
            Scenario s = sc;
            s.name = label.c_str();
            Report(s);
        }
        std::printf("\n");
    }
    std::printf("textW/textC: text cells written/changed; frmW/frmC: frame cells (indicator, scroll bar).\n");
    std::printf("Figures of the median step by order; max includes the string's reallocations.\n");
    return 0;
}
