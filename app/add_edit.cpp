// Add and Edit: the title dialog, the two configuration files in the editor,
// the catalogue record.
#include <algorithm>
#include <vector>
#include <string>

#include "app/program.h"
#include "app/title_dialog.h"
#include "codes/dos_errors.h"
#include "codes/key_codes.h"
#include "editor/edit_file.h"
#include "editor/edit_text.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/line_reader.h"
#include "services/sound_timer.h"
#include "store/catalog.h"
#include "store/config_files.h"
#include "store/new_config.h"

namespace {

constexpr int16_t kFieldAttr = 0x30;
constexpr int16_t kTitleRow = 10;
constexpr int16_t kTitleCol = 20;

bool IsBlankText(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Runs the title input on slot 0; an empty or all-blank title counts as ESC.
void EnterTitle(AppState& app) {
    ConfigRecord& scratch = app.catalog.slots[0];
    app.ui.textAttr = kFieldAttr;
    std::string title = scratch.titleText();
    TitleInput(app.ui, title, kTitleRow, kTitleCol);
    scratch.setTitle(title);
    if (IsBlankText(scratch.titleText())) app.ui.keyChar = keychar::Esc;
}

void FreshLines(LineArray& lines) { lines.assign(kLineArrayLast + 1, std::string()); }

// A template: its fixed lines from element 0 on, then the default
// configuration's file as far as element 149. A missing file adds no lines;
// so does one that cannot be read, which beeps, so that the user is not
// handed part of it as if it were all.
void BuildTemplate(LineArray& lines, const std::vector<std::string>& head, const std::string& defaultFile) {
    lines = TemplateLines(head);
    const int err = ReadLines(defaultFile, lines, static_cast<int>(head.size()), kTemplateLast).error;
    if (err == 0 || err == dos::kFileNotFound) return;
    ConsoleBeep();
    lines = TemplateLines(head);
}

void EditBatchTemplate(AppState& app, int n, const std::string& title) {
    BuildTemplate(app.lines, BatchTemplateHead(n, title), BatchFileName(1));
    EditFile(app.ui, app.lines, BatchFileName(n));
    app.lines.clear();
}

void EditDriverTemplate(AppState& app, int n, const std::string& title) {
    BuildTemplate(app.lines, DriverTemplateHead(n, title), DriverFileName(1));
    EditFile(app.ui, app.lines, DriverFileName(n));
    app.lines.clear();
}

// Reads configuration file `name` whole into elements 0 to 150 and edits it
// under its own name. A missing file opens an empty text; a file that does
// not fit (or cannot be read) is refused and left alone.
void EditExistingFile(AppState& app, const std::string& name) {
    FreshLines(app.lines);
    ReadLinesResult read = ReadLines(name, app.lines, 0, kLineArrayLast);
    const bool missing = read.error == dos::kFileNotFound;
    if (missing) FreshLines(app.lines);
    if ((read.error != 0 && !missing) || read.moreNonEmpty) {
        PlaySound(kRefusalSound);
    } else {
        EditFile(app.ui, app.lines, name);
    }
    app.lines.clear();
}

}  // namespace

void AddConfiguration(AppState& app) {
    ConfigCatalog& cat = app.catalog;
    if (!LoadCatalog(cat)) return;
    if (cat.count >= kMaxConfigs) {
        // Heard even when no title input has turned the sound on yet.
        SoundOn();
        PlaySound(kRefusalSound);
        return;
    }
    const int n = cat.count + 1;
    const int16_t saved = OpenTitleDialog(app.ui, TitleDialog::Add, n);
    cat.slots[0].setTitle("");

    for (;;) {
        EnterTitle(app);
        if (app.ui.keyChar == keychar::Enter) break;
        if (app.ui.keyChar == keychar::Esc) {
            cat.slots[0].setTitle("");
            CloseTitleDialog(app.ui, saved);
            return;
        }
    }

    cat.count = static_cast<int16_t>(n);
    cat.slots[n] = cat.slots[0];
    cat.slots[n].number = static_cast<int16_t>(n);
    const std::string title = cat.slots[n].titleText();
    EditBatchTemplate(app, n, title);
    EditDriverTemplate(app, n, title);
    cat.slots[0].setTitle("");

    RecordNewConfiguration(cat, n);
    CloseTitleDialog(app.ui, saved);
}

void EditConfiguration(AppState& app) {
    ConfigCatalog& cat = app.catalog;
    if (!LoadCatalog(cat)) return;

    const int n = PickConfiguration(app);
    if (n == 0) return;
    cat.slots[0] = cat.slots[n];
    if (n == 1) {
        cat.slots[0].setTitle("");
        return;
    }

    const int16_t saved = OpenTitleDialog(app.ui, TitleDialog::Edit, n);
    EnterTitle(app);
    if (app.ui.keyChar != keychar::Enter) {
        cat.slots[0].setTitle("");
        CloseTitleDialog(app.ui, saved);
        return;
    }

    cat.slots[n] = cat.slots[0];
    cat.slots[n].number = static_cast<int16_t>(n);
    cat.slots[0].setTitle("");
    if (RewriteConfigRecord(cat, static_cast<int16_t>(n))) {
        EditExistingFile(app, BatchFileName(n));
        EditExistingFile(app, DriverFileName(n));
    }
    CloseTitleDialog(app.ui, saved);
}
