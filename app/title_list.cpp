// The list of configuration titles that Select and Edit choose from.
#include <string>
#include <vector>

#include "app/program.h"
#include "codes/key_codes.h"
#include "widgets/pick_list.h"

int PickConfiguration(AppState& app) {
    const ConfigCatalog& catalog = app.catalog;
    std::vector<std::string> titles(static_cast<size_t>(catalog.count) + 2);
    for (int n = 1; n <= catalog.count; ++n) titles[static_cast<size_t>(n)] = catalog.slots[n].titleText();
    app.ui.keyChar = keychar::Esc;   // a pick list that could not start counts as cancelled
    ChooseFromList(app.ui, titles, 19, 61, 8, 17);
    const int chosen = app.ui.chosenItem;
    if (app.ui.keyChar == keychar::Esc || chosen < 1 || chosen > catalog.count) return 0;
    return chosen;
}
